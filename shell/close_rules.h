// The inner window procedure: the rules that close the saver, the verify
// request, and the AutoPlay answer; the rest goes on to DefWindowProcA.
#pragma once

#include <windows.h>

LRESULT CALLBACK DefaultSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
