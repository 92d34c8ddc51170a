// Runs a request under a guard. When the system's filter rules that a fault
// inside it is to end the program, the guard switches the running state off
// and returns -1, so the system is not left believing that a
// password-protected saver is still up. A fault that the filter resumes, or
// hands on (to a debugger), leaves the running state as it was.
#pragma once

#include <cstdint>

typedef int32_t (*SaverRequestFunction)(const char* text);

int32_t RunGuardedRequest(SaverRequestFunction request, const char* text);
