// The registry setting, PASSWORD.CPL and MPR.DLL of the 95/98 family, loaded
// from the system directory, and the running state the system keeps.
#include "password_provider.h"

#include <cstdint>

#include "saver_state.h"

namespace {

typedef DWORD(WINAPI* ChangePasswordFunction)(LPCSTR, HWND, DWORD, LPVOID);

bool PasswordProtectionOn() {
    HKEY key = NULL;
    if (RegOpenKeyA(HKEY_CURRENT_USER, "Control Panel\\Desktop", &key) != ERROR_SUCCESS) {
        return false;
    }
    // No type check: a shorter value fills the low bytes, a longer one fails.
    // So a string is read as its bytes and terminator: "1" and "0" (0x31 and
    // 0x30) both switch the password on, "" (a lone terminator) leaves it
    // off, and a string of four characters or more is too long and leaves it
    // off too.
    uint32_t value = 0;
    DWORD size = sizeof value;
    const LONG result = RegQueryValueExA(key, "ScreenSaveUsePassword", NULL, NULL,
                                         reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && value != 0;
}

}  // namespace

HMODULE LoadSystemComponent(const char* fileName) {
    char path[MAX_PATH];
    UINT length = GetSystemDirectoryA(path, MAX_PATH);
    // A directory too long for the buffer comes back as the size it needs.
    if (length == 0 || length >= MAX_PATH) {
        return NULL;
    }
    if (path[length - 1] != '\\') {
        path[length++] = '\\';
    }
    // The name and its terminator must fit whole; a path cut short could
    // name another file.
    for (const char* p = fileName;; ++p) {
        if (length >= MAX_PATH) {
            return NULL;
        }
        path[length++] = *p;
        if (*p == '\0') {
            break;
        }
    }
    return LoadLibraryA(path);
}

void SetSaverRunning(BOOL running) {
    if (!SaverState.isWin9x) {
        return;
    }
    // The system writes the state it replaces here; nothing reads it.
    UINT previous = 0;
    SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, running, &previous, 0);
}

void LoadPasswordVerifier() {
    if (!SaverState.isWin9x) {
        return;
    }
    // A process serves one request and loads the verifier once, so this never
    // happens today; it keeps a second load from leaking a module or leaving
    // the running state on.
    if (SaverState.verifierModule != NULL) {
        UnloadPasswordVerifier();
    }
    if (!PasswordProtectionOn()) {
        return;
    }
    SaverState.verifierModule = LoadSystemComponent("PASSWORD.CPL");
    if (SaverState.verifierModule == NULL) {
        return;
    }
    SaverState.verifyPassword = reinterpret_cast<VerifyPasswordFunction>(
        reinterpret_cast<void*>(GetProcAddress(SaverState.verifierModule, "VerifyScreenSavePwd")));
    if (SaverState.verifyPassword != NULL) {
        SetSaverRunning(TRUE);
    } else {
        UnloadPasswordVerifier();
    }
}

void UnloadPasswordVerifier() {
    if (!SaverState.isWin9x || SaverState.verifierModule == NULL) {
        return;
    }
    FreeLibrary(SaverState.verifierModule);
    SaverState.verifierModule = NULL;
    if (SaverState.verifyPassword != NULL) {
        SaverState.verifyPassword = NULL;
        SetSaverRunning(FALSE);
    }
}

void ChangeSaverPassword(HWND owner) {
    HMODULE module = LoadSystemComponent("MPR.DLL");
    if (module == NULL) {
        return;
    }
    ChangePasswordFunction changePassword = reinterpret_cast<ChangePasswordFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "PwdChangePasswordA")));
    if (changePassword != NULL) {
        changePassword("SCRSAVE", owner, 0, NULL);
    }
    FreeLibrary(module);
}
