// WinMain, as the entry point calls it: the saver's start hands straight on
// to SaverMain.
#include <windows.h>

#include "saver_main.h"

// Its arguments are not read: SaverMain asks the system for what it needs.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    SaverMain();
    return 0;
}
