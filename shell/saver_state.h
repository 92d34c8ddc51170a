// The process-wide record of the saver shell and the shell's constants; the
// resource numbers it shares with the resource script are in resource_ids.h.
#pragma once

#include <windows.h>

#include <cstdint>

#include "../resources/resource_ids.h"

typedef HIMC(WINAPI* AssociateContextFunction)(HWND, HIMC);
typedef BOOL(WINAPI* VerifyPasswordFunction)(HWND);

struct SaverRecord {
    HINSTANCE instance;
    BOOL isWin9x;       // GetVersionExA reported VER_PLATFORM_WIN32_WINDOWS
    BOOL isPreview;     // running as a child inside the display settings
    HWND mainWindow;
    UINT autoPlayMessage;  // "QueryCancelAutoPlay", registered on the 95/98 family only
    HMODULE imeModule;
    AssociateContextFunction associateContext;
    HIMC savedInputContext;
    POINT lastCursor;   // reference point of the mouse-movement rule
    BOOL cursorKnown;   // lastCursor holds a reading; until then the rule only takes one
    BOOL closeConfirmed;    // once TRUE, the close rules stand down for good
    BOOL checkingPassword;  // the verifier is being asked; guards re-entry
    uint32_t lastPasswordCheck;  // tick count when the verifier last returned
    HMODULE verifierModule;
    VerifyPasswordFunction verifyPassword;
};

extern SaverRecord SaverState;

// Puts every field back to its starting value.
void ResetSaverState();

const uint32_t MouseMoveThreshold = 4;       // pixels, Manhattan distance
const uint32_t PasswordRetryInterval = 200;  // milliseconds
const uint32_t NeverChecked = 0xFFFFFFFFu;   // lastPasswordCheck before the first check
const UINT VerifyRequest = WM_APP;
const char SaverClassName[] = "WindowsScreenSaverClass";
const char FullScreenTitle[] = "Screen Saver";
const char PreviewTitle[] = "Preview";
