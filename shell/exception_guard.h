// Runs a request so that a fault inside it cannot leave the system believing
// that a password-protected saver is still up.
#pragma once

#include <cstdint>

typedef int32_t (*SaverRequestFunction)(const char* text);

int32_t RunGuardedRequest(SaverRequestFunction request, const char* text);
