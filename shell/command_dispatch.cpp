#include "command_dispatch.h"

#include "command_scan.h"
#include "exception_guard.h"
#include "password_provider.h"
#include "program_name.h"
#include "saver_settings.h"
#include "saver_state.h"
#include "saver_window.h"

namespace {

const int32_t RejectedRequest = -1;

BOOL DetectWin9x() {
    OSVERSIONINFOA version;
    ZeroMemory(&version, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

HWND ExistingWindowOr(HWND window, HWND fallback) {
    if (window != NULL && IsWindow(window)) {
        return window;
    }
    return fallback;
}

HWND HandleFromNumber(uint32_t number) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(number));
}

#ifdef QUILLMOOR_FAULT_ENTRY
// Test builds only, never the shipped saver: "F" starts a protected run the
// way the full-screen request does, asks the verifier as a close would, and
// then faults, so that a test can watch the guard end the run.
bool IsFaultRequest(const char* text) {
    while (*text == ' ' || *text == '-' || *text == '/') {
        ++text;
    }
    return *text == 'F';
}

int32_t RunFaultingRequest() {
    LoadPasswordVerifier();
    if (SaverState.verifyPassword != NULL) {
        SaverState.verifyPassword(NULL);
    }
    // A write to the null page, in assembly so the compiler cannot drop it.
    __asm__ __volatile__("movl $0, (%0)" : : "r"(0) : "memory");
    return 0;
}
#endif

int32_t RunSaverRequest(const char* text) {
#ifdef QUILLMOOR_FAULT_ENTRY
    if (IsFaultRequest(text)) {
        return RunFaultingRequest();
    }
#endif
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

int32_t DispatchSaverCommand(HINSTANCE instance, const char* text) {
    SaverState.instance = instance;
    SaverState.isWin9x = DetectWin9x();
    return RunGuardedRequest(RunSaverRequest, text);
}

void SaverMain() {
    const char* rest = SkipProgramName(GetCommandLineA());
    ExitProcess(static_cast<UINT>(DispatchSaverCommand(GetModuleHandleA(NULL), rest)));
}
