// SaverMain: takes the command line from the system, runs its one request and
// ends the process with the request's exit code.
#include "saver_main.h"

#include <windows.h>

#include "command_dispatch.h"
#include "program_name.h"

// The entry point has skipped the program's name once already, for WinMain's
// command line; SaverMain skips it again on the line it asks the system for,
// so that the request is read the same whatever start-up code called WinMain.
void SaverMain() {
    const char* rest = SkipProgramName(GetCommandLineA());
    ExitProcess(static_cast<UINT>(DispatchSaverCommand(GetModuleHandleA(NULL), rest)));
}
