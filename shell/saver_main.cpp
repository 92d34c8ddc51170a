// WinMain, as the entry point calls it; everything else starts in SaverMain.
#include <windows.h>

#include "command_dispatch.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    SaverMain();
    return 0;
}
