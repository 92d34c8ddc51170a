#include "password_provider.h"

#include <cstdint>
#include <cstring>

#include "saver_state.h"

namespace {

const UINT ScreenSaverRunningAction = 97;  // SPI_SETSCREENSAVERRUNNING

typedef DWORD(WINAPI* ChangePasswordFunction)(LPCSTR, HWND, DWORD, LPVOID);

bool PasswordProtectionOn() {
    HKEY key = NULL;
    if (RegOpenKeyA(HKEY_CURRENT_USER, "Control Panel\\Desktop", &key) != ERROR_SUCCESS) {
        return false;
    }
    // No type check: a shorter value fills the low bytes, a longer one fails.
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
    const UINT length = GetSystemDirectoryA(path, MAX_PATH);
    const size_t nameLength = std::strlen(fileName);
    if (length == 0 || length + 1 + nameLength >= MAX_PATH) {
        return NULL;
    }
    if (path[length - 1] != '\\') {
        path[length] = '\\';
        path[length + 1] = '\0';
    }
    // The length is checked above.
    std::strcat(path, fileName);  // NOLINT(clang-analyzer-security.insecureAPI.strcpy)
    return LoadLibraryA(path);
}

void SetSaverRunning(BOOL running) {
    if (!SaverState.isWin9x) {
        return;
    }
    UINT previous = 0;
    SystemParametersInfoA(ScreenSaverRunningAction, running, &previous, 0);
}

void LoadPasswordVerifier() {
    if (!SaverState.isWin9x) {
        return;
    }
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
