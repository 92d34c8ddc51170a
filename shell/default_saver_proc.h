// The innermost window procedure of the saver window's chain: the close
// rules and the verify request (close_rules.cpp) and the AutoPlay answer;
// the rest goes on to DefWindowProcA.
#pragma once

#include <windows.h>

LRESULT CALLBACK DefaultSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
