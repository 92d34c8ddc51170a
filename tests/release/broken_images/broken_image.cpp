// A small program linked the way the saver is, with one fault of the kind the
// release checker must refuse switched on by a definition. Only its image is
// read; it is never run.
#include <windows.h>

#if defined(QUILLMOOR_BROKEN_FIFTH_DLL) || defined(QUILLMOOR_BROKEN_DELAY_LOADED_DLL)
// From msvcrt.dll, a DLL that not every Windows the saver runs on has.
extern "C" int __cdecl _getpid();
#endif

#if defined(QUILLMOOR_BROKEN_DELAY_LOADED_DLL)
// What a delay-import library calls on the first call of one of its
// functions. The image is never run, so it need not load anything.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name the library calls.
extern "C" FARPROC WINAPI __delayLoadHelper2(const void*, FARPROC*) {
    return NULL;
}
#endif

#if defined(QUILLMOOR_BROKEN_TLS)
// A thread-local variable as a compiler with native thread-local storage
// lays it out: its initial value in .tls, described by the directory that
// the linker points the image's TLS entry at.
extern "C" {
__attribute__((section(".tls"))) DWORD ThreadTicks = 0;
ULONG ThreadTicksIndex = 0;
}
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name the linker looks for.
extern "C" const IMAGE_TLS_DIRECTORY32 _tls_used = {reinterpret_cast<DWORD>(&ThreadTicks),
                                                    reinterpret_cast<DWORD>(&ThreadTicks + 1),
                                                    reinterpret_cast<DWORD>(&ThreadTicksIndex), 0, 0, 0};
#endif

namespace {

#if defined(QUILLMOOR_BROKEN_CONSTRUCTOR)
// Known only at run time, so the compiler makes a constructor that sets it.
const DWORD StartTicks = GetTickCount();
#else
const DWORD StartTicks = 0;
#endif

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // One call into each system DLL the saver imports, so that a broken image
    // differs from a good one only in its own fault.
    int result = GetSystemMetrics(SM_CXSCREEN) > 0 && GetStockObject(BLACK_BRUSH) != NULL ? 0 : 1;
#if !defined(QUILLMOOR_BROKEN_NO_ADVAPI32)
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_READ, &key) == ERROR_SUCCESS) {
        RegCloseKey(key);
    }
#endif
#if defined(QUILLMOOR_BROKEN_FIFTH_DLL) || defined(QUILLMOOR_BROKEN_DELAY_LOADED_DLL)
    result += _getpid() == 0 ? 1 : 0;
#endif
    return result + static_cast<int>(GetTickCount() - StartTicks == 0);
}
