// The settings request. Quillmoor has no settings: its resources carry no
// dialog template, so the dialog fails at once and the request ends with -1.
#pragma once

#include <windows.h>

// FALSE (0), with no dialog asked for, when PrepareSaverSettings refuses;
// otherwise what DialogBoxParamA returns, which is -1 for want of the
// template. Quillmoor's PrepareSaverSettings never refuses.
INT_PTR ShowSaverSettings(HWND owner);
BOOL PrepareSaverSettings(HINSTANCE instance);
INT_PTR CALLBACK SettingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
