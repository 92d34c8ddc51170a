#include "failing_malloc.h"

#include <cstddef>

// The linker's --wrap=malloc fixes both names.
extern "C" void* __real_malloc(size_t size);  // NOLINT(bugprone-reserved-identifier)

namespace {

int callsUntilFailure = 0;

}  // namespace

void FailNthMalloc(int nth) {
    callsUntilFailure = nth;
}

extern "C" void* __wrap_malloc(size_t size) {  // NOLINT(bugprone-reserved-identifier)
    if (callsUntilFailure > 0 && --callsUntilFailure == 0) {
        return nullptr;
    }
    return __real_malloc(size);
}
