// The rules that close a full-screen saver, which DefaultSaverProc applies
// to every message until a close is allowed.
#pragma once

#include <windows.h>

// Input, losing activation and power events post WM_CLOSE; on the 95/98
// family a WM_CLOSE goes through only when no verifier is loaded or the
// verifier, asked through the verify request, accepts it; and the cursor
// stays hidden. Returns true when the message has been answered here, with
// its result in result; false sends it on to the AutoPlay answer and
// DefWindowProcA.
bool ApplyCloseRules(HWND window, UINT message, WPARAM wParam, LRESULT* result);

// Asks the window to close, as every rule that ends the saver does: the close
// then goes through ApplyCloseRules like any other WM_CLOSE.
void PostClose(HWND window);

// Makes where the cursor is now the mouse rule's reference point, when the
// cursor can be read; a failed reading changes nothing. Until one reading has
// succeeded, the rule's first successful reading becomes the reference and
// closes nothing.
void TakeCursorAsReference();
