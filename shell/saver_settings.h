// The settings request. Quillmoor has no settings: its resources carry no
// dialog template, so the dialog fails at once and the request ends with -1.
#pragma once

#include <windows.h>

INT_PTR ShowSaverSettings(HWND owner);
BOOL PrepareSaverSettings(HINSTANCE instance);
INT_PTR CALLBACK SettingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
