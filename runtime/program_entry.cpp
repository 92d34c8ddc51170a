// The entry point of the programs linked without the C runtime: nothing runs
// before it. WinMain gets the module handle and the command line after the
// program's name, which the test programs linked this way read; the saver's
// own WinMain reads neither, since its SaverMain asks the system for the
// command line itself. No program linked this way shows a window by the show
// state, so it is not looked up: WinMain always gets SW_SHOWDEFAULT.
#include <windows.h>

#include "program_name.h"

// The stack a thread starts on is only 4-byte aligned.
extern "C" __attribute__((force_align_arg_pointer)) void __stdcall SaverEntry() {
    LPSTR commandLine = const_cast<LPSTR>(SkipProgramName(GetCommandLineA()));
    ExitProcess(static_cast<UINT>(WinMain(GetModuleHandleA(NULL), NULL, commandLine, SW_SHOWDEFAULT)));
}
