#include "exception_guard.h"

int32_t RunGuardedRequest(SaverRequestFunction request, const char* text) {
    return request(text);
}
