// The 95/98 family's settings, stand-in components and Windows 98 mode for
// the password tests, and the rerun in that mode that their main() asks for.
#include "win9x_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "fixture_record.h"

namespace {

// Runs a test program's suite only once the process sees a 95/98 platform, and handles the
// registry values, system files and scratch directories its tests change. A first process writes
// the per-program settings, starts its own command line again, waits, and passes the exit code on;
// the second finds the platform already right and runs the tests. There a global test environment
// saves the running state and password value before the first test and puts them back after the
// last. Changes pair up by name: an installed component with its removal, a program's mode with
// its clearing.
const char DesktopKey[] = "Control Panel\\Desktop";
const char PasswordValue[] = "ScreenSaveUsePassword";
const char SavedSuffix[] = ".quillmoor-saved";
const char RelaunchVariable[] = "QUILLMOOR_WIN98_RELAUNCHED";

std::string AppDefaultsKey(const char* exeName) {
    return std::string("Software\\Wine\\AppDefaults\\") + exeName;
}

// The size field must be filled in before the call, or GetVersionExA fails and the answer is
// false. The platform is compared, not a version number, so the whole 95/98 family passes.
bool IsWin98Mode() {
    OSVERSIONINFOA version;
    ZeroMemory(&version, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

// Wine reads the version a program sees as the program starts, so the only
// way into the 98 mode is to set it for this program's name and start again.
int RelaunchInWin98Mode(bool standInChanger) {
    // The child inherits this variable. If it still sees another platform, it stops here with 3
    // instead of starting further copies without end.
    if (GetEnvironmentVariableA(RelaunchVariable, NULL, 0) != 0) {
        std::fprintf(stderr, "Wine did not switch %s to its Windows 98 mode\n", OwnExeName().c_str());
        return 3;
    }
    SetProgramMode(OwnExeName().c_str(), true, standInChanger);
    SetEnvironmentVariableA(RelaunchVariable, "1");
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info;
    // The unchanged command line carries test filters and other arguments over. Handle inheritance
    // must be TRUE for the standard handles above to work in the child, so its output lands where
    // this process's would.
    if (!CreateProcessA(NULL, GetCommandLineA(), NULL, NULL, TRUE, 0, NULL, NULL, &startup, &info)) {
        std::fprintf(stderr, "could not start again: error %lu\n", GetLastError());
        return 3;
    }
    WaitForSingleObject(info.hProcess, INFINITE);
    // Stays 3 if the exit code cannot be read, so that failure is not taken for a passing run's 0.
    DWORD code = 3;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    ClearProgramMode(OwnExeName().c_str());
    return static_cast<int>(code);
}

// What the whole program changes in the shared prefix, put back as it ends:
// other tests run the shipped saver in the same prefix after this one.
class Win9xEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Both values are read before anything is changed, since TearDown writes back exactly what
        // is held here.
        running_ = RunningState();
        password_ = ReadRegistryValue(HKEY_CURRENT_USER, DesktopKey, PasswordValue);
        ClearFixtureRecords();
        InstallSystemComponent("PASSWORD.CPL", "PASSWORD.CPL");
    }
    void TearDown() override {
        RemoveSystemComponent("PASSWORD.CPL");
        ClearFixtureRecords();
        RestoreRegistryValue(HKEY_CURRENT_USER, DesktopKey, PasswordValue, password_);
        SetRunningState(running_);
    }

private:
    BOOL running_ = FALSE;
    RegistryValue password_ = {};
};

}  // namespace

std::string OwnExeName() {
    char path[MAX_PATH] = {0};
    // The full path is cut after its last backslash: C:\tests\a.exe gives a.exe. A path without
    // one is returned whole.
    GetModuleFileNameA(NULL, path, MAX_PATH);
    const char* name = std::strrchr(path, '\\');
    return name != NULL ? name + 1 : path;
}

BOOL RunningState() {
    BOOL running = FALSE;
    // If the call fails, the initial FALSE is the answer.
    SystemParametersInfoA(SPI_GETSCREENSAVERRUNNING, 0, &running, 0);
    return running;
}

void SetRunningState(BOOL running) {
    UINT previous = 0;
    SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, running, &previous, 0);
}

namespace {

// An empty argument asks for the state, "1" or "0" sets it. The wait is limited to 10000 ms, and
// an exit code other than 0 or 1 fails the test but is still returned, which FreshRunningState
// then reads as FALSE.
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
    DeleteRegistryValue(HKEY_CURRENT_USER, DesktopKey, PasswordValue);
}

void WritePasswordSetting(DWORD type, const void* data, DWORD size) {
    // A failed write ends only this function; the calling test goes on, marked as failed.
    ASSERT_TRUE(WriteRegistryValue(HKEY_CURRENT_USER, DesktopKey, PasswordValue, type, data, size));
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
    // Must follow the delete, because MoveFileA does not replace an existing file. With no saved
    // copy it fails, leaving the name absent as before the install.
    MoveFileA(saved.c_str(), target.c_str());
}

std::string MakeScratchDirectory(const char* name) {
    char temp[MAX_PATH] = {0};
    GetTempPathA(MAX_PATH, temp);
    // GetTempPathA ends its result with a backslash, so the name is appended directly.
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
            // Skips subdirectories, the "." and ".." entries among them. A directory that holds
            // real subdirectories is therefore not removed, as RemoveDirectoryA takes only empty
            // ones.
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
    // The subkey goes first, since a registry key that still has subkeys may refuse deletion.
    DeleteRegistryKey(HKEY_CURRENT_USER, (key + "\\DllOverrides").c_str());
    DeleteRegistryKey(HKEY_CURRENT_USER, key.c_str());
}

int RunTestsInWin98Mode(int argc, char** argv, bool standInChanger) {
    // Checked before GoogleTest starts, so the first process runs no tests and never sets up the
    // environment, which GoogleTest owns and deletes.
    if (!IsWin98Mode()) {
        return RelaunchInWin98Mode(standInChanger);
    }
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Win9xEnvironment);
    return RUN_ALL_TESTS();
}
