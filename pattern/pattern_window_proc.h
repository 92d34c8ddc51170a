// The pattern's own window procedure, the middle of the saver window's chain:
// creation sizes the pattern to the window, every tick draws one frame.
#pragma once

#include <windows.h>

const UINT_PTR PatternTimerId = 1;
const UINT FrameInterval = 2;  // milliseconds

struct PatternWindowRecord {
    HDC deviceContext;    // from GetDC; valid only inside creation or a tick,
                          // which release it before they return
    RECT clientRectangle; // as last read
    UINT_PTR timer;       // as returned by SetTimer
};

extern PatternWindowRecord PatternWindow;

LRESULT CALLBACK PatternWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
