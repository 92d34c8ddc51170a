// The password provider in-process, in Wine's Windows 98 mode: which settings
// load the stand-in PASSWORD.CPL, and the running state the system is told.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "fixture_record.h"
#include "password_provider.h"
#include "saver_state.h"
#include "saver_window.h"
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

void CALLBACK PressKey(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(NULL, timer);
    PostMessageA(SaverState.mainWindow, WM_KEYDOWN, 'A', 0);
}

TEST_F(PasswordProviderTest, ProtectedRunHoldsTheRunningStateForTheWholeLoop) {
    WritePasswordSetting(1);
    WriteFixtureNumber(FIXTURE_VERIFIER_KEY, "Answer", 1);
    SetRunningState(FALSE);
    HHOOK hook = SetWindowsHookExA(WH_CBT, WatchCreation, NULL, GetCurrentThreadId());
    ASSERT_NE(nullptr, hook);
    SetTimer(NULL, 0, 300, PressKey);

    const int32_t result = RunSaverWindow(NULL);
    UnhookWindowsHookEx(hook);

    EXPECT_EQ(0, result);
    ASSERT_TRUE(sawCreation);
    EXPECT_TRUE(runningAtCreation);
    EXPECT_EQ(1u, ReadFixtureNumber(FIXTURE_VERIFIER_KEY, "Calls", 0));
    EXPECT_EQ(1u, ReadFixtureNumber(FIXTURE_VERIFIER_KEY, "RunningDuringCall", 0));
    EXPECT_FALSE(RunningState());
    EXPECT_EQ(nullptr, SaverState.verifierModule);
}

}  // namespace
