// The settings request, answered with no dialog of the saver's own.
#include "saver_settings.h"

#include "saver_state.h"

// Nothing to prepare: there are no settings.
BOOL PrepareSaverSettings(HINSTANCE) {
    return TRUE;
}

// Never runs: the resources carry no template SettingsDialogTemplate, so
// DialogBoxParamA fails, with the -1 that the request ends with, before it
// would call the procedure. It stays because the call needs one, and a
// settings dialog, should the saver ever have one, needs only its template
// and its messages here.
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
