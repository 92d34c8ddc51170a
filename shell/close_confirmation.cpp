// Asking the system's password verifier before a full-screen saver closes.
#include "close_confirmation.h"

#include "saver_state.h"

bool PasswordRetryTooSoon(uint32_t now, uint32_t lastCheck) {
    return lastCheck != NeverChecked && now - lastCheck < PasswordRetryInterval;
}

BOOL ConfirmSaverClose(HWND window) {
    if (SaverState.checkingPassword) {
        return FALSE;
    }
    if (SaverState.verifyPassword == NULL) {
        SaverState.closeConfirmed = TRUE;
        return TRUE;
    }
    if (PasswordRetryTooSoon(GetTickCount(), SaverState.lastPasswordCheck)) {
        return FALSE;
    }
    SaverState.checkingPassword = TRUE;
    // Ticks already waiting are dropped: their frames belong to the saver the
    // user has just asked to end. The ticks that follow still draw behind the
    // verifier's dialog. Twice, not in a loop: the frame timer keeps at most
    // one tick waiting, so the second call is for a tick posted to the window.
    MSG pending;
    PeekMessageA(&pending, window, WM_TIMER, WM_TIMER, PM_REMOVE | PM_NOYIELD);
    PeekMessageA(&pending, window, WM_TIMER, WM_TIMER, PM_REMOVE | PM_NOYIELD);
    SaverState.closeConfirmed = SendMessageA(window, VerifyRequest, 0, 0) != 0 ? TRUE : FALSE;
    SaverState.checkingPassword = FALSE;
    // The verifier's dialog showed the cursor; a refusal hides it again.
    if (!SaverState.closeConfirmed) {
        SetCursor(NULL);
    }
    // Taken when the verifier returns, not when it was asked: the interval
    // runs from the end of its dialog, so the movement that follows a refusal
    // does not ask again at once.
    SaverState.lastPasswordCheck = GetTickCount();
    return SaverState.closeConfirmed;
}
