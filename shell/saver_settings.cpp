#include "saver_settings.h"

#include "saver_state.h"

BOOL PrepareSaverSettings(HINSTANCE) {
    return TRUE;
}

INT_PTR CALLBACK SettingsDialogProc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

INT_PTR ShowSaverSettings(HWND owner) {
    if (!PrepareSaverSettings(SaverState.instance)) {
        return FALSE;
    }
    return DialogBoxParamA(SaverState.instance, MAKEINTRESOURCEA(SettingsDialogTemplate), owner,
                           SettingsDialogProc, 0);
}
