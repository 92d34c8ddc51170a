// The rules that close a full-screen saver: which messages post WM_CLOSE,
// and whether a WM_CLOSE goes through.
#include "close_rules.h"

#include <cstdint>

#include "close_confirmation.h"
#include "saver_state.h"

void PostClose(HWND window) {
    PostMessageA(window, WM_CLOSE, 0, 0);
}

// Where the cursor is becomes the reference point, if it can be read. A
// failed reading leaves the point as it was: what the buffer holds then is
// no place of the cursor's (Windows may leave any bytes there).
void TakeCursorAsReference() {
    POINT now;
    if (GetCursorPos(&now)) {
        SaverState.lastCursor = now;
        SaverState.cursorKnown = TRUE;
    }
}

namespace {

uint32_t Distance(LONG from, LONG to) {
    return to >= from ? static_cast<uint32_t>(to - from) : static_cast<uint32_t>(from - to);
}

// Measured with GetCursorPos, in screen coordinates as the reference point
// is, not from the message's client coordinates, which differ where the
// screen reaches left of or above the primary monitor. The reference moves
// only when this rule closes or a close is refused, so small movements add up
// until one of them carries past the threshold.
void ApplyMouseRule(HWND window) {
    POINT now;
    if (!GetCursorPos(&now)) {
        return;
    }
    // The reading at creation failed: this one is the first the saver has,
    // and there is no movement to measure yet.
    if (!SaverState.cursorKnown) {
        SaverState.lastCursor = now;
        SaverState.cursorKnown = TRUE;
        return;
    }
    const uint32_t moved = Distance(SaverState.lastCursor.x, now.x) + Distance(SaverState.lastCursor.y, now.y);
    if (moved > MouseMoveThreshold) {
        PostClose(window);
        SaverState.lastCursor = now;
    }
}

}  // namespace

bool ApplyCloseRules(HWND window, UINT message, WPARAM wParam, LRESULT* result) {
    if (message == WM_CLOSE) {
        if (SaverState.isWin9x && !ConfirmSaverClose(window)) {
            // The mouse may have moved while the close was refused; measured
            // from where the cursor is now, that movement posts no new close.
            TakeCursorAsReference();
            *result = 0;
            return true;
        }
        return false;
    }
    if (message == VerifyRequest) {
        if (!SaverState.isWin9x) {
            return false;
        }
        *result = SaverState.verifyPassword != NULL ? SaverState.verifyPassword(window) : 1;
        return true;
    }
    // While the verifier is being asked, input that comes back in through
    // the nested message loop must not post further closes.
    if (SaverState.checkingPassword) {
        return false;
    }
    switch (message) {
    case WM_SHOWWINDOW:
        if (wParam != 0) {
            SetCursor(NULL);
        }
        return false;
    case WM_ACTIVATEAPP:
        if (wParam == 0) {
            PostClose(window);
        }
        return false;
    case WM_SETCURSOR:
        SetCursor(NULL);
        *result = 1;
        return true;
    case WM_POWER:
        if (wParam == PWR_CRITICALRESUME) {
            PostClose(window);
        }
        return false;
    case WM_MOUSEMOVE:
        ApplyMouseRule(window);
        return false;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    // Whatever its wParam, as for a key: a suspend on its way, a resume or a
    // change of power source is taken as the user's doing, and the saver
    // goes; on the 95/98 family the password still guards the close.
    case WM_POWERBROADCAST:
        PostClose(window);
        return false;
    default:
        return false;
    }
}
