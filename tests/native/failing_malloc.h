// A malloc that can be told to fail. Test programs that link
// failing_malloc.cpp are linked with --wrap=malloc, so every malloc call
// made by the code under test passes through here.
#pragma once

#include <cstdint>

// Bit n - 1 of calls set: the nth call to malloc from now on (1 for the next
// one) returns null. Calls past the highest set bit succeed; 0 disarms.
void FailMallocCalls(uint32_t calls);
