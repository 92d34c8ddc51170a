// The entry point of a program that links no C runtime: nothing runs before
// it, and it calls WinMain with what the runtime's start-up would pass.
#include <windows.h>

#include "program_name.h"

// The stack a thread starts on is only 4-byte aligned.
extern "C" __attribute__((force_align_arg_pointer)) void __stdcall SaverEntry() {
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : SW_SHOWDEFAULT;
    LPSTR commandLine = const_cast<LPSTR>(SkipProgramName(GetCommandLineA()));
    ExitProcess(static_cast<UINT>(WinMain(GetModuleHandleA(NULL), NULL, commandLine, show)));
}
