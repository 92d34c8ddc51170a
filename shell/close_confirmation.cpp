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
    // Ticks that queued up while the close was on its way would otherwise be
    // drawn behind the verifier's dialog.
    MSG pending;
    PeekMessageA(&pending, window, WM_TIMER, WM_TIMER, PM_REMOVE | PM_NOYIELD);
    PeekMessageA(&pending, window, WM_TIMER, WM_TIMER, PM_REMOVE | PM_NOYIELD);
    SaverState.closeConfirmed = SendMessageA(window, VerifyRequest, 0, 0) != 0 ? TRUE : FALSE;
    SaverState.checkingPassword = FALSE;
    if (!SaverState.closeConfirmed) {
        SetCursor(NULL);
    }
    SaverState.lastPasswordCheck = GetTickCount();
    return SaverState.closeConfirmed;
}
