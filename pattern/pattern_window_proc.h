// The pattern's own window procedure, the middle of the saver window's chain:
// creation asks the system about the vector state, sizes the pattern, its
// tables and its surface to the window and starts the frame timer; every tick
// draws one frame; a change of the display makes tables and surface again.
#pragma once

#include <windows.h>

const UINT_PTR PatternTimerId = 1;
// The period asked for, in milliseconds. Windows raises any period below
// USER_TIMER_MINIMUM (10 ms) to that, so the saver draws at most about 100
// frames a second: about 64 where the system clock ticks every 15.6 ms, as
// the NT family's does by default, and about 18 on the 95/98 family, whose
// clock ticks every 55 ms.
const UINT FrameInterval = 2;

struct PatternWindowRecord {
    HDC deviceContext;    // from GetDC; valid only inside creation or a tick,
                          // which release it before they return
    RECT clientRectangle; // as last read
    UINT_PTR timer;       // as returned by SetTimer
    bool formatUnsettled; // the surface's format is the system's answer that
                          // the window's pixels settle before the next frame
};

extern PatternWindowRecord PatternWindow;

LRESULT CALLBACK PatternWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
