// The memory functions a program without the C runtime still needs: the sine
// tables' allocation and release, from the process heap.
//
// There is no memset or memcpy here, although the compiler may emit calls to
// them: no image calls them today, in any build type, and a copy that nothing
// calls cannot be tried by anything the saver does. Should a call ever be
// emitted, the link fails and names the function; that is the time to write
// it, with a program that calls it.
#include <windows.h>

#include <cstddef>

extern "C" void* malloc(size_t size) {
    return HeapAlloc(GetProcessHeap(), 0, size);
}

// The tables are built again at each change of the display, and the old ones
// given back. What HeapFree does with NULL is not documented.
extern "C" void free(void* block) {
    if (block != nullptr) {
        HeapFree(GetProcessHeap(), 0, block);
    }
}
