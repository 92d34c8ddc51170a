// From the text after the program's name to one request and its exit code.
#include "command_dispatch.h"

#include "command_scan.h"
#include "exception_guard.h"
#include "password_provider.h"
#include "saver_settings.h"
#include "saver_state.h"
#include "saver_window.h"

BOOL DetectWin9x() {
    OSVERSIONINFOA version;
    ZeroMemory(&version, sizeof version);
    // GetVersionExA fails unless the size is filled in first; a failure reads as FALSE, not the
    // 95/98 family.
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

namespace {

// Also what RunGuardedRequest returns after a fault it ends, so the exit code alone cannot tell
// the two apart.
const int32_t RejectedRequest = -1;

// Handle 0, from a switch without a number, and a window already gone both give the fallback.
HWND ExistingWindowOr(HWND window, HWND fallback) {
    if (window != NULL && IsWindow(window)) {
        return window;
    }
    return fallback;
}

HWND HandleFromNumber(uint32_t number) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(number));
}

int32_t RunSaverRequest(const char* text) {
    const SaverRequest request = ScanSaverCommand(text);
    const HWND handle = HandleFromNumber(request.handle);
    switch (request.kind) {
    case RequestSettingsUnowned:
        return ShowSaverSettings(NULL);
    case RequestSettings:
        return ShowSaverSettings(ExistingWindowOr(handle, GetForegroundWindow()));
    case RequestFullScreen:
        return RunSaverWindow(NULL);
    case RequestPreview:
        // No fallback here, unlike the dialogs' owners: NULL passed to RunSaverWindow is the
        // full-screen request.
        if (handle == NULL || !IsWindow(handle)) {
            return RejectedRequest;
        }
        return RunSaverWindow(handle);
    case RequestChangePassword:
        if (!SaverState.isWin9x) {
            return RejectedRequest;
        }
        ChangeSaverPassword(ExistingWindowOr(handle, GetForegroundWindow()));
        return 0;
    case RequestRejected:
        break;
    }
    return RejectedRequest;
}

}  // namespace

// Both fields are set before the guarded call because the request relies on them: RunSaverRequest
// refuses a password change unless isWin9x is set, and the close rules read it too.
int32_t DispatchSaverCommand(HINSTANCE instance, const char* text) {
    SaverState.instance = instance;
    SaverState.isWin9x = DetectWin9x();
    return RunGuardedRequest(RunSaverRequest, text);
}
