#include "win9x_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "fixture_record.h"

namespace {

const char DesktopKey[] = "Control Panel\\Desktop";
const char PasswordValue[] = "ScreenSaveUsePassword";
const char SavedSuffix[] = ".quillmoor-saved";
const char RelaunchVariable[] = "QUILLMOOR_WIN98_RELAUNCHED";

std::string AppDefaultsKey(const char* exeName) {
    return std::string("Software\\Wine\\AppDefaults\\") + exeName;
}

bool IsWin98Mode() {
    OSVERSIONINFOA version;
    ZeroMemory(&version, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

std::string OwnExeName() {
    char path[MAX_PATH] = {0};
    GetModuleFileNameA(NULL, path, MAX_PATH);
    const char* name = std::strrchr(path, '\\');
    return name != NULL ? name + 1 : path;
}

// Wine reads the version a program sees as the program starts, so the only
// way into the 98 mode is to set it for this program's name and start again.
int RelaunchInWin98Mode() {
    if (GetEnvironmentVariableA(RelaunchVariable, NULL, 0) != 0) {
        std::fprintf(stderr, "Wine did not switch %s to its Windows 98 mode\n", OwnExeName().c_str());
        return 3;
    }
    SetProgramMode(OwnExeName().c_str(), true, false);
    SetEnvironmentVariableA(RelaunchVariable, "1");
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info;
    if (!CreateProcessA(NULL, GetCommandLineA(), NULL, NULL, TRUE, 0, NULL, NULL, &startup, &info)) {
        std::fprintf(stderr, "could not start again: error %lu\n", GetLastError());
        return 3;
    }
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 3;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    ClearProgramMode(OwnExeName().c_str());
    return static_cast<int>(code);
}

struct SavedValue {
    bool present;
    DWORD type;
    BYTE data[256];
    DWORD size;
};

SavedValue ReadValue(HKEY root, const char* key, const char* name) {
    SavedValue saved;
    ZeroMemory(&saved, sizeof saved);
    HKEY handle;
    if (RegOpenKeyA(root, key, &handle) == ERROR_SUCCESS) {
        saved.size = sizeof saved.data;
        saved.present = RegQueryValueExA(handle, name, NULL, &saved.type, saved.data, &saved.size) == ERROR_SUCCESS;
        RegCloseKey(handle);
    }
    return saved;
}

void RestoreValue(HKEY root, const char* key, const char* name, const SavedValue& saved) {
    HKEY handle;
    if (RegCreateKeyA(root, key, &handle) != ERROR_SUCCESS) {
        return;
    }
    if (saved.present) {
        RegSetValueExA(handle, name, 0, saved.type, saved.data, saved.size);
    } else {
        RegDeleteValueA(handle, name);
    }
    RegCloseKey(handle);
}

// What the whole program changes in the shared prefix, put back as it ends:
// other tests run the shipped saver in the same prefix after this one.
class Win9xEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        running_ = RunningState();
        password_ = ReadValue(HKEY_CURRENT_USER, DesktopKey, PasswordValue);
        ClearFixtureRecords();
        InstallSystemComponent("PASSWORD.CPL", "PASSWORD.CPL");
    }
    void TearDown() override {
        RemoveSystemComponent("PASSWORD.CPL");
        ClearFixtureRecords();
        RestoreValue(HKEY_CURRENT_USER, DesktopKey, PasswordValue, password_);
        SetRunningState(running_);
    }

private:
    BOOL running_ = FALSE;
    SavedValue password_ = {};
};

}  // namespace

BOOL RunningState() {
    BOOL running = FALSE;
    SystemParametersInfoA(SPI_GETSCREENSAVERRUNNING, 0, &running, 0);
    return running;
}

void SetRunningState(BOOL running) {
    UINT previous = 0;
    SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, running, &previous, 0);
}

namespace {

DWORD RunStateProbe(const char* arguments) {
    StartedProgram probe = StartProgram(FixturePath("running_state.exe"), arguments);
    const DWORD code = WaitForExit(probe, 10000);
    CloseProgram(probe);
    EXPECT_TRUE(code == 0 || code == 1) << "running_state.exe ended with " << code;
    return code;
}

}  // namespace

BOOL FreshRunningState() {
    return RunStateProbe("") == 1;
}

void SetFreshRunningState(BOOL running) {
    RunStateProbe(running ? "1" : "0");
}

void RemovePasswordSetting() {
    HKEY handle;
    if (RegOpenKeyA(HKEY_CURRENT_USER, DesktopKey, &handle) == ERROR_SUCCESS) {
        RegDeleteValueA(handle, PasswordValue);
        RegCloseKey(handle);
    }
}

void WritePasswordSetting(DWORD type, const void* data, DWORD size) {
    HKEY handle;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, DesktopKey, &handle));
    RegSetValueExA(handle, PasswordValue, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(handle);
}

void WritePasswordSetting(DWORD value) {
    WritePasswordSetting(REG_DWORD, &value, sizeof value);
}

std::string SystemDirectoryPath(const char* fileName) {
    char path[MAX_PATH] = {0};
    GetSystemDirectoryA(path, MAX_PATH);
    return std::string(path) + "\\" + fileName;
}

std::string FixturePath(const char* fileName) {
    return std::string(QUILLMOOR_FIXTURE_DIR) + "/" + fileName;
}

void InstallSystemComponent(const char* fixture, const char* systemName) {
    const std::string target = SystemDirectoryPath(systemName);
    const std::string saved = target + SavedSuffix;
    if (GetFileAttributesA(saved.c_str()) == INVALID_FILE_ATTRIBUTES) {
        MoveFileA(target.c_str(), saved.c_str());
    }
    ASSERT_TRUE(CopyFileA(FixturePath(fixture).c_str(), target.c_str(), FALSE))
        << fixture << " -> " << target << ": error " << GetLastError();
}

void RemoveSystemComponent(const char* systemName) {
    const std::string target = SystemDirectoryPath(systemName);
    const std::string saved = target + SavedSuffix;
    DeleteFileA(target.c_str());
    MoveFileA(saved.c_str(), target.c_str());
}

std::string MakeScratchDirectory(const char* name) {
    char temp[MAX_PATH] = {0};
    GetTempPathA(MAX_PATH, temp);
    std::string path = std::string(temp) + name;
    RemoveScratchDirectory(path);
    CreateDirectoryA(path.c_str(), NULL);
    return path;
}

void RemoveScratchDirectory(const std::string& path) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                DeleteFileA((path + "\\" + found.cFileName).c_str());
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(path.c_str());
}

void SetProgramMode(const char* exeName, bool win98, bool standInChanger) {
    const std::string key = AppDefaultsKey(exeName);
    if (win98) {
        WriteFixtureText(key.c_str(), "Version", "win98");
    }
    if (standInChanger) {
        WriteFixtureText((key + "\\DllOverrides").c_str(), "mpr", "native");
    }
}

void ClearProgramMode(const char* exeName) {
    const std::string key = AppDefaultsKey(exeName);
    RegDeleteKeyA(HKEY_CURRENT_USER, (key + "\\DllOverrides").c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
}

StartedProgram StartProgram(const std::string& path, const std::string& arguments, const std::string& directory) {
    StartedProgram program = {NULL, 0};
    std::string commandLine = "\"" + path + "\"" + (arguments.empty() ? "" : " " + arguments);
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info;
    if (CreateProcessA(path.c_str(), &commandLine[0], NULL, NULL, FALSE, 0, NULL,
                       directory.empty() ? NULL : directory.c_str(), &startup, &info)) {
        CloseHandle(info.hThread);
        program.process = info.hProcess;
        program.id = info.dwProcessId;
    } else {
        ADD_FAILURE() << "could not start " << commandLine << ": error " << GetLastError();
    }
    return program;
}

void PumpFor(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        MsgWaitForMultipleObjects(0, NULL, FALSE, 10, QS_ALLINPUT);
        MSG message;
        while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

DWORD WaitForExit(const StartedProgram& program, DWORD timeoutMs) {
    if (program.process == NULL) {
        return STILL_ACTIVE;
    }
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs) {
            return STILL_ACTIVE;
        }
        const DWORD woke = MsgWaitForMultipleObjects(1, &program.process, FALSE, timeoutMs - elapsed, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0) {
            DWORD code = STILL_ACTIVE;
            GetExitCodeProcess(program.process, &code);
            return code;
        }
        MSG message;
        while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

void CloseProgram(StartedProgram& program) {
    if (program.process == NULL) {
        return;
    }
    if (WaitForSingleObject(program.process, 0) == WAIT_TIMEOUT) {
        TerminateProcess(program.process, 99);
        WaitForSingleObject(program.process, 5000);
    }
    CloseHandle(program.process);
    program.process = NULL;
}

namespace {

struct WindowSearch {
    DWORD processId;
    const char* className;
    const char* title;
    HWND found;
};

bool Matches(HWND window, const WindowSearch& search) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char className[64] = {0};
    char title[64] = {0};
    GetClassNameA(window, className, sizeof className);
    GetWindowTextA(window, title, sizeof title);
    return owner == search.processId && std::strcmp(className, search.className) == 0 &&
           std::strcmp(title, search.title) == 0 && IsWindowVisible(window);
}

BOOL CALLBACK MatchChild(HWND window, LPARAM context) {
    WindowSearch* search = reinterpret_cast<WindowSearch*>(context);
    if (Matches(window, *search)) {
        search->found = window;
    }
    return search->found == NULL;
}

// A preview is a child of a window of another process, so children are
// searched too.
BOOL CALLBACK MatchTopLevel(HWND window, LPARAM context) {
    WindowSearch* search = reinterpret_cast<WindowSearch*>(context);
    if (Matches(window, *search)) {
        search->found = window;
    } else {
        EnumChildWindows(window, MatchChild, context);
    }
    return search->found == NULL;
}

}  // namespace

HWND WaitForProgramWindow(const StartedProgram& program, const char* className, const char* title,
                          DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    do {
        WindowSearch search = {program.id, className, title, NULL};
        EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&search));
        if (search.found != NULL) {
            return search.found;
        }
        PumpFor(20);
    } while (GetTickCount() - start < timeoutMs);
    return NULL;
}

int main(int argc, char** argv) {
    if (!IsWin98Mode()) {
        return RelaunchInWin98Mode();
    }
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Win9xEnvironment);
    return RUN_ALL_TESTS();
}
