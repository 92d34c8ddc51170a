// The memory function a program without the C runtime still needs: the sine
// tables' allocation, from the process heap.
//
// There is no memset or memcpy here, although the compiler may emit calls to
// them: no image calls them today, in any build type, and a copy that nothing
// calls cannot be tried by anything the saver does. Should a call ever be
// emitted, the link fails and names the function; that is the time to write
// it, with a program that calls it.
#include <windows.h>

#include <cstddef>

// No free to go with it: the saver builds its two tables once, for the one
// request a process serves, and reads them until the process ends, when the
// system takes back the whole heap at once. A program that must give a block
// back passes it to HeapFree.
extern "C" void* malloc(size_t size) {
    return HeapAlloc(GetProcessHeap(), 0, size);
}
