// The outer window procedure of the saver window's chain: the input method,
// the cursor, and the few messages a screen saver must swallow or forward.
// The rest goes on to the pattern's procedure.
#pragma once

#include <windows.h>

LRESULT CALLBACK SaverWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
