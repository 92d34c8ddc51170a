// The password provider in-process, in Wine's Windows 98 mode: which settings
// load the stand-in PASSWORD.CPL, the running state the system is told
// (through a whole protected run, one whose window cannot be made, and a
// second start), the system paths the components are loaded from, and the
// stand-in MPR.DLL let go after the password change.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "command_dispatch.h"
#include "fixture_record.h"
#include "import_hook.h"
#include "password_provider.h"
#include "saver_state.h"
#include "saver_test_windows.h"
#include "win9x_support.h"

namespace {

struct SettingCase {
    const char* name;
    bool present;
    DWORD type;
    BYTE data[8];
    DWORD size;
    bool protects;
};

// The value is read with a 4-byte buffer and no type check.
const SettingCase kSettingCases[] = {
    {"value missing", false, REG_DWORD, {0}, 0, false},
    {"zero", true, REG_DWORD, {0, 0, 0, 0}, 4, false},
    {"one", true, REG_DWORD, {1, 0, 0, 0}, 4, true},
    {"any other non-zero number", true, REG_DWORD, {0, 0, 0, 2}, 4, true},
    {"a single byte fills the low byte", true, REG_BINARY, {1}, 1, true},
    {"a single zero byte", true, REG_BINARY, {0}, 1, false},
    {"five bytes do not fit", true, REG_BINARY, {1, 0, 0, 0, 0}, 5, false},
    {"a string is read as its bytes", true, REG_SZ, {'1', 0}, 2, true},
    // "0" reads as 0x30: not zero, so the password is on.
    {"the string \"0\" reads as 0x30", true, REG_SZ, {'0', 0}, 2, true},
    {"the empty string reads as zero", true, REG_SZ, {0}, 1, false},
    {"three characters and the terminator fit", true, REG_SZ, {'a', 'b', 'c', 0}, 4, true},
    {"a string of five bytes with its terminator does not fit", true, REG_SZ, {'1', '2', '3', '4', 0}, 5, false},
};

class PasswordProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSaverState();
        SaverState.isWin9x = TRUE;
        ClearFixtureRecords();
    }
    void TearDown() override {
        UnloadPasswordVerifier();
        RemovePasswordSetting();
        SetRunningState(FALSE);
        ClearTestWindows();
    }
};

void ApplySetting(const SettingCase& c) {
    if (c.present) {
        WritePasswordSetting(c.type, c.data, c.size);
    } else {
        RemovePasswordSetting();
    }
}

// Both starting states are tried, so a stray call in either direction shows.
TEST_F(PasswordProviderTest, SettingDecidesWhetherTheVerifierLoads) {
    for (const SettingCase& c : kSettingCases) {
        ApplySetting(c);
        for (BOOL before : {FALSE, TRUE}) {
            SCOPED_TRACE(testing::Message() << c.name << ", running state before: " << before);
            ClearFixtureRecords();
            SetRunningState(before);
            LoadPasswordVerifier();
            if (c.protects) {
                ASSERT_NE(nullptr, SaverState.verifierModule);
                EXPECT_NE(nullptr, SaverState.verifyPassword);
                EXPECT_TRUE(RunningState());
                EXPECT_STREQ(SystemDirectoryPath("PASSWORD.CPL").c_str(),
                             ReadFixtureText(FIXTURE_VERIFIER_KEY, "LoadedFrom").c_str());
            } else {
                EXPECT_EQ(nullptr, SaverState.verifierModule);
                EXPECT_EQ(nullptr, SaverState.verifyPassword);
                EXPECT_EQ(before, RunningState());
                EXPECT_EQ("", ReadFixtureText(FIXTURE_VERIFIER_KEY, "LoadedFrom"));
            }
            UnloadPasswordVerifier();
            EXPECT_EQ(nullptr, SaverState.verifierModule);
            EXPECT_EQ(nullptr, SaverState.verifyPassword);
            EXPECT_EQ(c.protects ? FALSE : before, RunningState());
        }
    }
}

TEST_F(PasswordProviderTest, OtherPlatformsTouchNothing) {
    SaverState.isWin9x = FALSE;
    WritePasswordSetting(1);
    for (BOOL before : {FALSE, TRUE}) {
        SetRunningState(before);
        LoadPasswordVerifier();
        EXPECT_EQ(nullptr, SaverState.verifierModule);
        EXPECT_EQ(before, RunningState());
        SetSaverRunning(!before);
        EXPECT_EQ(before, RunningState());
    }
    EXPECT_EQ("", ReadFixtureText(FIXTURE_VERIFIER_KEY, "LoadedFrom"));
}

struct ComponentCase {
    const char* name;
    const char* installedAs;  // the fixture found as PASSWORD.CPL; NULL for none
};

// A library without the verifier's entry is let go again; none at all is
// simply no password.
const ComponentCase kComponentCases[] = {
    {"no PASSWORD.CPL", NULL},
    {"a PASSWORD.CPL without VerifyScreenSavePwd", "MPR.DLL"},
};

TEST_F(PasswordProviderTest, UnusableVerifierMeansNoPassword) {
    WritePasswordSetting(1);
    for (const ComponentCase& c : kComponentCases) {
        SCOPED_TRACE(c.name);
        RemoveSystemComponent("PASSWORD.CPL");
        if (c.installedAs != NULL) {
            InstallSystemComponent(c.installedAs, "PASSWORD.CPL");
        }
        SetRunningState(FALSE);
        LoadPasswordVerifier();
        EXPECT_EQ(nullptr, SaverState.verifierModule);
        EXPECT_EQ(nullptr, SaverState.verifyPassword);
        EXPECT_FALSE(RunningState());
        RemoveSystemComponent("PASSWORD.CPL");
    }
    InstallSystemComponent("PASSWORD.CPL", "PASSWORD.CPL");
}

TEST_F(PasswordProviderTest, LoadingAgainReleasesTheFirstVerifier) {
    WritePasswordSetting(1);
    LoadPasswordVerifier();
    const HMODULE first = SaverState.verifierModule;
    ASSERT_NE(nullptr, first);
    LoadPasswordVerifier();
    ASSERT_NE(nullptr, SaverState.verifierModule);
    EXPECT_TRUE(RunningState());
    UnloadPasswordVerifier();
    // Loaded twice but released once each time: nothing of it stays behind.
    EXPECT_EQ(nullptr, GetModuleHandleA(SystemDirectoryPath("PASSWORD.CPL").c_str()));
}

// The running state as the saver's own window is about to be created, seen
// from a hook on this thread.
BOOL runningAtCreation = FALSE;
bool sawCreation = false;

LRESULT CALLBACK WatchCreation(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        const CBT_CREATEWNDA* create = reinterpret_cast<CBT_CREATEWNDA*>(lParam);
        const char* className = create->lpcs->lpszClass;
        if (HIWORD(reinterpret_cast<UINT_PTR>(className)) != 0 && std::strcmp(className, SaverClassName) == 0) {
            sawCreation = true;
            runningAtCreation = RunningState();
        }
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
}

TEST_F(PasswordProviderTest, ProtectedRunHoldsTheRunningStateForTheWholeLoop) {
    sawCreation = false;
    runningAtCreation = FALSE;
    WritePasswordSetting(1);
    WriteFixtureNumber(FIXTURE_VERIFIER_KEY, "Answer", 1);
    SetRunningState(FALSE);
    HHOOK hook = SetWindowsHookExA(WH_CBT, WatchCreation, NULL, GetCurrentThreadId());
    ASSERT_NE(nullptr, hook);

    const WatchedRequest run = RunWatchedRequest("/s", PressKey);
    UnhookWindowsHookEx(hook);

    EXPECT_FALSE(run.backstop) << "the key press did not end the saver";
    EXPECT_EQ(0, run.exitCode);
    ASSERT_TRUE(sawCreation);
    EXPECT_TRUE(runningAtCreation);
    EXPECT_EQ(1u, ReadFixtureNumber(FIXTURE_VERIFIER_KEY, "Calls", 0));
    EXPECT_EQ(1u, ReadFixtureNumber(FIXTURE_VERIFIER_KEY, "RunningDuringCall", 0));
    EXPECT_FALSE(RunningState());
    EXPECT_EQ(nullptr, SaverState.verifierModule);
}

HWND WINAPI FailingCreateWindow(DWORD, LPCSTR, LPCSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE, LPVOID) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return NULL;
}

// A protected run whose window cannot be made has loaded the verifier and
// told the system a saver is up; ending with no loop, it must still take
// both back, or the system would keep believing a protected saver runs.
TEST_F(PasswordProviderTest, ProtectedRunWithoutAWindowLetsTheVerifierAndTheRunningStateGo) {
    WritePasswordSetting(1);
    SetRunningState(FALSE);
    int32_t result = 0;
    {
        ImportRedirection creation("user32.dll", "CreateWindowExA", reinterpret_cast<void*>(FailingCreateWindow));
        ASSERT_NE(nullptr, creation.original) << "CreateWindowExA is not imported by the test program";
        result = DispatchSaverCommand(GetModuleHandleA(NULL), "/s");
    }
    EXPECT_EQ(-1, result);
    EXPECT_STREQ(SystemDirectoryPath("PASSWORD.CPL").c_str(),
                 ReadFixtureText(FIXTURE_VERIFIER_KEY, "LoadedFrom").c_str())
        << "the verifier was never loaded";
    EXPECT_EQ(nullptr, SaverState.verifierModule);
    EXPECT_EQ(nullptr, GetModuleHandleA(SystemDirectoryPath("PASSWORD.CPL").c_str())) << "PASSWORD.CPL is still loaded";
    EXPECT_FALSE(RunningState());
}

// A second full-screen start only brings the running saver forward: it must
// neither load the verifier nor touch the running state, which the running
// saver holds and switches off itself as it ends.
TEST_F(PasswordProviderTest, SecondFullScreenStartLoadsNoVerifier) {
    WritePasswordSetting(1);
    SetRunningState(TRUE);  // as the running protected saver holds it
    HWND running = CreateStandInSaver(FullScreenTitle);
    ASSERT_NE(nullptr, running);
    EXPECT_EQ(0, DispatchSaverCommand(GetModuleHandleA(NULL), "/s"));
    EXPECT_EQ("", ReadFixtureText(FIXTURE_VERIFIER_KEY, "LoadedFrom")) << "the verifier was loaded";
    EXPECT_TRUE(RunningState()) << "the second start switched the running saver's state off";
    EXPECT_EQ(nullptr, SaverState.mainWindow) << "a second window was made";
    RemoveStandInSaver(running);
}

// The system directory as a stand-in GetSystemDirectoryA reports it, and the
// paths the program then asks LoadLibraryA for (none of them is loaded).
std::string ReportedDirectory;
std::vector<std::string> LoadAttempts;

// As the system's: the directory when it fits with its terminator, otherwise
// the size that it would need.
UINT WINAPI StandInSystemDirectory(LPSTR buffer, UINT size) {
    const UINT length = static_cast<UINT>(ReportedDirectory.size());
    if (length + 1 > size) {
        return length + 1;
    }
    std::memcpy(buffer, ReportedDirectory.c_str(), length + 1);
    return length;
}

HMODULE WINAPI RecordingLoadLibrary(LPCSTR path) {
    LoadAttempts.emplace_back(path);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return NULL;
}

struct SystemPathCase {
    const char* name;
    const char* component;
    size_t directoryLength;   // "C:\" and as many q's as make it up, with the backslash if any
    bool endsWithBackslash;
    bool expectAttempt;
};

// MAX_PATH is 260 bytes: a path of 259 characters fits with its terminator.
const SystemPathCase kSystemPathCases[] = {
    {"the path fits exactly", "PASSWORD.CPL", 246, false, true},             // 246 + 1 + 12
    {"the path is one byte over", "PASSWORD.CPL", 247, false, false},         // 247 + 1 + 12
    {"with the backslash the path fits exactly", "PASSWORD.CPL", 247, true, true},
    {"with the backslash the path is one byte over", "PASSWORD.CPL", 248, true, false},
    {"a shorter name fits exactly", "MPR.DLL", 251, false, true},             // 251 + 1 + 7
    {"a shorter name one byte over", "MPR.DLL", 252, false, false},
    {"the directory fills the buffer, no room for the name", "MPR.DLL", 259, false, false},
    {"the directory is longer than the buffer", "MPR.DLL", 300, false, false},
    {"the system reports no directory", "MPR.DLL", 0, false, false},
};

std::string MakeDirectory(const SystemPathCase& c) {
    if (c.directoryLength == 0) {
        return std::string();
    }
    std::string directory = "C:\\" + std::string(c.directoryLength - 3 - (c.endsWithBackslash ? 1 : 0), 'q');
    return c.endsWithBackslash ? directory + "\\" : directory;
}

TEST_F(PasswordProviderTest, ComponentPathMustFitTheBufferWhole) {
    for (const SystemPathCase& c : kSystemPathCases) {
        ReportedDirectory = MakeDirectory(c);
        LoadAttempts.clear();
        HMODULE loaded = NULL;
        {
            ImportRedirection directory("kernel32.dll", "GetSystemDirectoryA",
                                        reinterpret_cast<void*>(StandInSystemDirectory));
            ImportRedirection loader("kernel32.dll", "LoadLibraryA", reinterpret_cast<void*>(RecordingLoadLibrary));
            ASSERT_NE(nullptr, directory.original) << "GetSystemDirectoryA is not imported by the test program";
            ASSERT_NE(nullptr, loader.original) << "LoadLibraryA is not imported by the test program";
            loaded = LoadSystemComponent(c.component);
        }
        EXPECT_EQ(nullptr, loaded) << c.name;
        if (c.expectAttempt) {
            const std::string path = ReportedDirectory + (c.endsWithBackslash ? "" : "\\") + c.component;
            ASSERT_EQ(1u, LoadAttempts.size()) << c.name;
            EXPECT_EQ(path, LoadAttempts[0]) << c.name;
        } else {
            EXPECT_TRUE(LoadAttempts.empty()) << c.name << ": asked for " << LoadAttempts[0].size()
                                              << " characters";
        }
    }
}

struct ChangerCase {
    const char* name;
    const char* installedAs;  // the fixture found as MPR.DLL; NULL for none
    bool expectCall;
};

const ChangerCase kChangerCases[] = {
    {"the changer is called and let go", "MPR.DLL", true},
    {"an MPR.DLL without PwdChangePasswordA is let go too", "PASSWORD.CPL", false},
    {"no MPR.DLL: nothing is called", NULL, false},
};

// The password change runs in the saver's process, which then ends: only a
// FreeLibrary inside the request unloads MPR.DLL before that, so the detach
// has to have happened by the time the request returns.
TEST_F(PasswordProviderTest, PasswordChangeLetsMprGoBeforeItReturns) {
    const std::string systemPath = SystemDirectoryPath("MPR.DLL");
    for (const ChangerCase& c : kChangerCases) {
        SCOPED_TRACE(c.name);
        ClearFixtureRecords();
        RemoveSystemComponent("MPR.DLL");
        if (c.installedAs != NULL) {
            InstallSystemComponent(c.installedAs, "MPR.DLL");
        }
        ChangeSaverPassword(NULL);
        EXPECT_EQ(c.expectCall ? 1u : 0u, ReadFixtureNumber(FIXTURE_CHANGER_KEY, "Calls", 0));
        if (c.expectCall) {
            EXPECT_STREQ(systemPath.c_str(), ReadFixtureText(FIXTURE_CHANGER_KEY, "LoadedFrom").c_str())
                << "not the stand-in that was called";
            EXPECT_EQ(1u, ReadFixtureNumber(FIXTURE_CHANGER_KEY, "Released", 0)) << "MPR.DLL was not let go";
        }
        EXPECT_EQ(nullptr, GetModuleHandleA(systemPath.c_str())) << "MPR.DLL is still loaded";
        RemoveSystemComponent("MPR.DLL");
    }
}

}  // namespace

// Wine takes its own MPR.DLL for that name wherever the file lies, unless it
// is told otherwise for the program, and it reads that as the program starts:
// so the rerun in the 98 mode is told to take the stand-in.
int main(int argc, char** argv) {
    return RunTestsInWin98Mode(argc, argv, true);
}
