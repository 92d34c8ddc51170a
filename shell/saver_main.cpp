// The program's start: WinMain, as the entry point calls it, and SaverMain,
// which takes the command line from the system and ends the process with the
// request's exit code.
#include <windows.h>

#include "command_dispatch.h"
#include "program_name.h"

namespace {

// The entry point has skipped the program's name once already, for WinMain's
// command line; SaverMain skips it again on the line it asks the system for,
// so that the request is read the same whatever start-up code called WinMain.
void SaverMain() {
    const char* rest = SkipProgramName(GetCommandLineA());
    ExitProcess(static_cast<UINT>(DispatchSaverCommand(GetModuleHandleA(NULL), rest)));
}

}  // namespace

// Its arguments are not read: SaverMain asks the system for what it needs.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    SaverMain();
    return 0;
}
