// The wrapped malloc of failing_malloc.h.
#include "failing_malloc.h"

#include <cstddef>

// The linker's --wrap=malloc fixes both names.
extern "C" void* __real_malloc(size_t size);  // NOLINT(bugprone-reserved-identifier)

namespace {

uint32_t failingCalls = 0;  // bit 0: the next call

}  // namespace

void FailMallocCalls(uint32_t calls) {
    failingCalls = calls;
}

extern "C" void* __wrap_malloc(size_t size) {  // NOLINT(bugprone-reserved-identifier)
    const bool fail = (failingCalls & 1u) != 0;
    failingCalls >>= 1;
    if (fail) {
        return nullptr;
    }
    return __real_malloc(size);
}
