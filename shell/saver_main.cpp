// The program's entry point; everything else starts in SaverMain.
#include <windows.h>

#include "command_dispatch.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    SaverMain();
    return 0;
}
