// The rules that close a full-screen saver, and the AutoPlay answer, in the
// innermost window procedure of the chain.
#include "close_rules.h"

#include <cstdint>

#include "close_confirmation.h"
#include "saver_state.h"

namespace {

const WPARAM CriticalResume = 3;  // PWR_CRITICALRESUME

void PostClose(HWND window) {
    PostMessageA(window, WM_CLOSE, 0, 0);
}

uint32_t Distance(LONG from, LONG to) {
    return to >= from ? static_cast<uint32_t>(to - from) : static_cast<uint32_t>(from - to);
}

// Screen coordinates from GetCursorPos, not the message's own position, so
// that small movements add up until one of them carries past the threshold.
void ApplyMouseRule(HWND window) {
    POINT now;
    if (!GetCursorPos(&now)) {
        return;
    }
    const uint32_t moved = Distance(SaverState.lastCursor.x, now.x) + Distance(SaverState.lastCursor.y, now.y);
    if (moved > MouseMoveThreshold) {
        PostClose(window);
        SaverState.lastCursor = now;
    }
}

// The close rules of a full-screen saver: input, losing activation and power
// events post WM_CLOSE; on the 95/98 family a WM_CLOSE goes through only when
// the password verifier, asked through the verify request, accepts it; and
// the cursor stays hidden. Returns true when the message has been answered
// here, with its result in result; false sends it on to the AutoPlay answer
// and DefWindowProcA.
bool ApplyCloseRules(HWND window, UINT message, WPARAM wParam, LRESULT* result) {
    if (message == WM_CLOSE) {
        if (SaverState.isWin9x && !ConfirmSaverClose(window)) {
            GetCursorPos(&SaverState.lastCursor);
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
        if (wParam == CriticalResume) {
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
    case WM_POWERBROADCAST:
        PostClose(window);
        return false;
    default:
        return false;
    }
}

}  // namespace

LRESULT CALLBACK DefaultSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!SaverState.isPreview && !SaverState.closeConfirmed) {
        LRESULT result = 0;
        if (ApplyCloseRules(window, message, wParam, &result)) {
            return result;
        }
    }
    if (SaverState.autoPlayMessage != 0 && message == SaverState.autoPlayMessage) {
        PostClose(window);
        return SaverState.verifyPassword != NULL ? 1 : 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
