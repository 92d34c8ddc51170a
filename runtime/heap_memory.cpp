// The memory functions a program without the C runtime still needs: the sine
// tables' allocation, from the process heap, and the block fills and copies
// the compiler emits calls to.
#include <windows.h>

#include <cstddef>

// No free to go with it: the saver builds its two tables once, for the one
// request a process serves, and reads them until the process ends, when the
// system takes back the whole heap at once. A program that must give a block
// back passes it to HeapFree.
extern "C" void* malloc(size_t size) {
    return HeapAlloc(GetProcessHeap(), 0, size);
}

// In assembly, so the compiler cannot turn the loops back into calls to
// these very functions.
extern "C" void* memset(void* destination, int value, size_t count) {
    void* out = destination;
    __asm__ __volatile__("rep stosb" : "+D"(out), "+c"(count) : "a"(value) : "memory");
    return destination;
}

extern "C" void* memcpy(void* destination, const void* source, size_t count) {
    void* out = destination;
    __asm__ __volatile__("rep movsb" : "+D"(out), "+S"(source), "+c"(count) : : "memory");
    return destination;
}
