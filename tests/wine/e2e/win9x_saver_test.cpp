// The shipped saver on the 95/98 family, judged from outside: copies of
// quillmoor.scr under their own names run in Wine's Windows 98 mode (or in
// its current mode, for contrast) with the stand-in PASSWORD.CPL and MPR.DLL
// in the system directory.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "fixture_record.h"
#include "message_pump.h"
#include "saver_test_windows.h"
#include "win9x_support.h"

namespace {

const char Win98Copy[] = "quillmoor98.scr";
const char CurrentCopy[] = "quillmoornt.scr";
const char SaverClass[] = "WindowsScreenSaverClass";
const DWORD StartTimeout = 10000;
const DWORD ExitTimeout = 10000;
const DWORD Refused = 0;
const DWORD Accepted = 1;
const DWORD FailureExitCode = 0xFFFFFFFFu;  // -1
// Long enough for many frames of the 2 ms timer, even on a loaded machine.
const DWORD DrawingTimeout = 5000;

// The saver under test: the build's own, or a copy of its bytes that
// QUILLMOOR_SAVER_UNDER_TEST names by its Unix path (the signed release's).
std::string SaverUnderTest() {
    char path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableA("QUILLMOOR_SAVER_UNDER_TEST", path, sizeof path);
    if (length == 0 || length >= sizeof path) {
        return QUILLMOOR_SAVER_PATH;
    }
    return std::string("Z:") + path;
}

// Whether the image at PATH carries a certificate table: a signed copy's
// rows are shown running the signed bytes, not the build's.
bool HasCertificateTable(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    IMAGE_DOS_HEADER dos = {};
    IMAGE_NT_HEADERS32 nt = {};
    DWORD read = 0;
    bool ok = ReadFile(file, &dos, sizeof dos, &read, NULL) && read == sizeof dos &&
              SetFilePointer(file, dos.e_lfanew, NULL, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
              ReadFile(file, &nt, sizeof nt, &read, NULL) && read == sizeof nt;
    CloseHandle(file);
    return ok && nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY].Size != 0;
}

DWORD VerifierCalls() {
    return ReadFixtureNumber(FIXTURE_VERIFIER_KEY, "Calls", 0);
}

// Polls until the verifier has been called, while the saver still runs.
bool VerifierAsked(const StartedProgram& saver) {
    return PollWhileRunning(saver, StartTimeout, "the verifier was asked", [] { return VerifierCalls() != 0; });
}

// The saver's retry interval, as the system's tick count measures it: after
// a refusal, a close is put to the verifier again only once this much time
// has passed since the verifier returned, and refused without asking before.
const DWORD RetryInterval = 200;

// The tick count at which the verifier last returned, once it has; polls for
// it while the saver still runs.
bool VerifierReturned(const StartedProgram& saver, DWORD* returnedAt) {
    return PollWhileRunning(saver, StartTimeout, "the verifier returned", [returnedAt] {
        const RegistryValue value = ReadRegistryValue(HKEY_CURRENT_USER, FIXTURE_VERIFIER_KEY, "ReturnedAt");
        if (!value.present || value.type != REG_DWORD || value.size != sizeof(DWORD)) {
            return false;
        }
        CopyMemory(returnedAt, value.data, sizeof *returnedAt);
        return true;
    });
}

// Presses a key, and again after every retry interval in which the verifier
// was not asked, until it has been called `calls` times in all; false when
// the saver ended first or it never was. The first press waits until the
// system's clock, which the saver reads too, is an interval past the
// verifier's return. The saver takes its own time of the return a moment
// after the stand-in's, so on a loaded machine that press can still land
// too soon and be refused without asking; the presses after it come once
// the saver's own interval is over.
bool PressUntilVerifierAsked(const StartedProgram& saver, HWND window, DWORD returnedAt, DWORD calls) {
    while (GetTickCount() - returnedAt < RetryInterval) {
        PumpFor(5);
    }
    const DWORD start = GetTickCount();
    do {
        PostMessageA(window, WM_KEYDOWN, 'A', 0);
        const DWORD pressed = GetTickCount();
        do {
            // Whether it had ended is read first: a saver that was asked and
            // then ended has its call counted by then.
            const bool ended = WaitForSingleObject(saver.process, 0) != WAIT_TIMEOUT;
            if (VerifierCalls() >= calls) {
                return true;
            }
            if (ended) {
                return false;
            }
            PumpFor(10);
        } while (GetTickCount() - pressed < RetryInterval);
    } while (GetTickCount() - start < ExitTimeout);
    return false;
}

DWORD HandleNumber(HWND window) {
    return static_cast<DWORD>(reinterpret_cast<UINT_PTR>(window));
}

class Win9xSaverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearFixtureRecords();
        SetFreshRunningState(FALSE);
        directory_ = MakeScratchDirectory("quillmoor-win9x");
        for (const char* copy : {Win98Copy, CurrentCopy}) {
            ASSERT_TRUE(CopyFileA(SaverUnderTest().c_str(), CopyPath(copy).c_str(), FALSE)) << SaverUnderTest();
            if (GetEnvironmentVariableA("QUILLMOOR_SAVER_UNDER_TEST", NULL, 0) != 0) {
                ASSERT_TRUE(HasCertificateTable(CopyPath(copy))) << copy << " is not the signed saver";
            }
        }
        SetProgramMode(Win98Copy, true, true);
        SetProgramMode(CurrentCopy, false, true);
    }
    void TearDown() override {
        CloseProgram(program_);
        ClearProgramMode(Win98Copy);
        ClearProgramMode(CurrentCopy);
        RemoveScratchDirectory(directory_);
        RemovePasswordSetting();
        ClearFixtureRecords();
        SetFreshRunningState(FALSE);
    }

    std::string CopyPath(const char* copy) const {
        return directory_ + "\\" + copy;
    }

    HWND StartFullScreen(const std::string& workingDirectory = std::string()) {
        program_ = StartProgram(CopyPath(Win98Copy), "/s", workingDirectory);
        return WaitForProgramWindow(program_, SaverClass, "Screen Saver", StartTimeout);
    }

    std::string directory_;
    StartedProgram program_ = {NULL, 0};
};

TEST_F(Win9xSaverTest, ProtectedRunKeepsRunningOnRefusalAndEndsWithZeroOnAcceptance) {
    WritePasswordSetting(1);
    WriteFixtureNumber(FIXTURE_VERIFIER_KEY, "Answer", Refused);
    HWND saver = StartFullScreen();
    ASSERT_NE(nullptr, saver);
    EXPECT_TRUE(FreshRunningState());

    PostMessageA(saver, WM_KEYDOWN, 'A', 0);
    ASSERT_TRUE(VerifierAsked(program_)) << "the key press never reached the verifier";
    DWORD returnedAt = 0;
    ASSERT_TRUE(VerifierReturned(program_, &returnedAt)) << "the verifier never returned";
    // The saver draws nothing while it waits for the verifier, so a frame
    // drawn now comes after the answer, by when a close that went through
    // would have destroyed the window. A saver stuck in the verifier, or one
    // that stopped drawing, would still be running: the refusal must leave
    // it animating.
    EXPECT_TRUE(WindowKeepsDrawing(saver, DrawingTimeout)) << "the saver stopped drawing after the refusal";
    EXPECT_EQ(STILL_ACTIVE, WaitForExit(program_, 0)) << "the refusal ended the saver";
    EXPECT_EQ(1u, VerifierCalls());
    EXPECT_EQ(HandleNumber(saver), ReadFixtureNumber(FIXTURE_VERIFIER_KEY, "Window", 0));
    EXPECT_EQ(1u, ReadFixtureNumber(FIXTURE_VERIFIER_KEY, "RunningDuringCall", 0));
    EXPECT_TRUE(FreshRunningState());

    WriteFixtureNumber(FIXTURE_VERIFIER_KEY, "Answer", Accepted);
    EXPECT_TRUE(PressUntilVerifierAsked(program_, saver, returnedAt, 2))
        << "no key press after the retry interval reached the verifier";
    EXPECT_EQ(0u, WaitForExit(program_, ExitTimeout));
    EXPECT_EQ(2u, VerifierCalls());
    EXPECT_FALSE(FreshRunningState());
}

TEST_F(Win9xSaverTest, WithoutThePasswordSettingAKeyClosesAtOnceAndTheRunningStateIsLeftAlone) {
    RemovePasswordSetting();
    for (BOOL before : {FALSE, TRUE}) {
        SCOPED_TRACE(testing::Message() << "running state before: " << before);
        SetFreshRunningState(before);
        HWND saver = StartFullScreen();
        ASSERT_NE(nullptr, saver);
        EXPECT_EQ(before, FreshRunningState());
        PostMessageA(saver, WM_KEYDOWN, 'A', 0);
        EXPECT_EQ(0u, WaitForExit(program_, ExitTimeout));
        EXPECT_EQ(before, FreshRunningState());
        CloseProgram(program_);
    }
    EXPECT_EQ(0u, VerifierCalls());
    EXPECT_EQ("", ReadFixtureText(FIXTURE_VERIFIER_KEY, "LoadedFrom"));
}

struct PlantCase {
    const char* name;
    bool inSystemDirectory;
};

// A default search would find the planted copies before the system's one,
// or in place of a missing one.
const PlantCase kPlantCases[] = {
    {"system verifier present", true},
    {"system verifier missing", false},
};

TEST_F(Win9xSaverTest, VerifierPlantedBesideTheSaverOrInTheCurrentDirectoryIsNotLoaded) {
    WritePasswordSetting(1);
    WriteFixtureNumber(FIXTURE_VERIFIER_KEY, "Answer", Accepted);
    const std::string current = MakeScratchDirectory("quillmoor-win9x-current");
    ASSERT_TRUE(CopyFileA(FixturePath("PASSWORD.CPL").c_str(), (directory_ + "\\PASSWORD.CPL").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(FixturePath("PASSWORD.CPL").c_str(), (current + "\\PASSWORD.CPL").c_str(), FALSE));
    for (const PlantCase& c : kPlantCases) {
        SCOPED_TRACE(c.name);
        ClearFixtureRecords();
        WriteFixtureNumber(FIXTURE_VERIFIER_KEY, "Answer", Accepted);
        if (!c.inSystemDirectory) {
            RemoveSystemComponent("PASSWORD.CPL");
        }
        HWND saver = StartFullScreen(current);
        ASSERT_NE(nullptr, saver);
        PostMessageA(saver, WM_KEYDOWN, 'A', 0);
        EXPECT_EQ(0u, WaitForExit(program_, ExitTimeout));
        CloseProgram(program_);
        if (c.inSystemDirectory) {
            EXPECT_STREQ(SystemDirectoryPath("PASSWORD.CPL").c_str(),
                         ReadFixtureText(FIXTURE_VERIFIER_KEY, "LoadedFrom").c_str());
            EXPECT_EQ(1u, VerifierCalls());
        } else {
            EXPECT_EQ("", ReadFixtureText(FIXTURE_VERIFIER_KEY, "LoadedFrom"));
            EXPECT_EQ(0u, VerifierCalls());
            InstallSystemComponent("PASSWORD.CPL", "PASSWORD.CPL");
        }
        EXPECT_FALSE(FreshRunningState());
    }
    RemoveScratchDirectory(current);
}

TEST_F(Win9xSaverTest, AutoPlayQueryEndsThePreview) {
    WritePasswordSetting(1);
    HWND host = CreateHostWindow(152, 112, 40, 40);
    ASSERT_NE(nullptr, host);
    program_ = StartProgram(CopyPath(Win98Copy), "/p " + std::to_string(HandleNumber(host)));
    HWND preview = WaitForProgramWindow(program_, SaverClass, "Preview", StartTimeout);
    ASSERT_NE(nullptr, preview);
    const UINT autoPlay = RegisterWindowMessageA("QueryCancelAutoPlay");
    DWORD_PTR answer = 99;
    ASSERT_TRUE(SendMessageTimeoutA(preview, autoPlay, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer));
    // A preview never loads the verifier, so nothing guards the close.
    EXPECT_EQ(0u, answer);
    EXPECT_EQ(0u, WaitForExit(program_, ExitTimeout));
    EXPECT_EQ(0u, VerifierCalls());
    DestroyWindow(host);
}

enum OwnerKind { GivenWindow, ForegroundWindow, NotCalled };

struct ChangePasswordCase {
    const char* name;
    const char* copy;
    const char* argumentsBeforeHandle;  // the owner's handle follows, when withHandle
    bool withHandle;
    const char* arguments;              // used as they stand when !withHandle
    DWORD exitCode;
    OwnerKind owner;
};

const ChangePasswordCase kChangePasswordCases[] = {
    {"98: /a with a handle", Win98Copy, "/a ", true, NULL, 0, GivenWindow},
    {"98: /a joined to the handle", Win98Copy, "/a", true, NULL, 0, GivenWindow},
    {"98: /a with a colon takes the foreground window", Win98Copy, "/a:", true, NULL, 0, ForegroundWindow},
    {"98: /a alone takes the foreground window", Win98Copy, NULL, false, "/a", 0, ForegroundWindow},
    {"98: /a with a handle that is no window", Win98Copy, NULL, false, "/a 4000000000", 0, ForegroundWindow},
    {"current: /a with a handle", CurrentCopy, "/a ", true, NULL, FailureExitCode, NotCalled},
    {"current: /a alone", CurrentCopy, NULL, false, "/a", FailureExitCode, NotCalled},
};

class ChangePasswordTest : public Win9xSaverTest {
protected:
    void SetUp() override {
        Win9xSaverTest::SetUp();
        InstallSystemComponent("MPR.DLL", "MPR.DLL");
        // A copy beside the saver, where a default search would look first.
        ASSERT_TRUE(CopyFileA(FixturePath("MPR.DLL").c_str(), (directory_ + "\\MPR.DLL").c_str(), FALSE));
    }
    void TearDown() override {
        RemoveSystemComponent("MPR.DLL");
        Win9xSaverTest::TearDown();
    }
};

TEST_F(ChangePasswordTest, Table) {
    HWND owner = CreateHostWindow(152, 112, 40, 40);
    HWND front = CreateHostWindow(152, 112, 60, 60);
    ASSERT_NE(nullptr, owner);
    ASSERT_NE(nullptr, front);
    ASSERT_TRUE(BringToFront(front)) << "the window put in front is not the foreground";
    for (const ChangePasswordCase& c : kChangePasswordCases) {
        SCOPED_TRACE(c.name);
        ClearFixtureRecords();
        const std::string arguments =
            c.withHandle ? c.argumentsBeforeHandle + std::to_string(HandleNumber(owner)) : c.arguments;
        // The owner a request without a usable handle must take; a foreground
        // of NULL would agree with a saver that passed no owner at all.
        ASSERT_EQ(front, GetForegroundWindow()) << "the window put in front is not the foreground";
        program_ = StartProgram(CopyPath(c.copy), arguments);
        EXPECT_EQ(c.exitCode, WaitForExit(program_, ExitTimeout));
        CloseProgram(program_);
        if (c.owner == NotCalled) {
            EXPECT_EQ(0u, ReadFixtureNumber(FIXTURE_CHANGER_KEY, "Calls", 0));
            EXPECT_EQ("", ReadFixtureText(FIXTURE_CHANGER_KEY, "LoadedFrom"));
            continue;
        }
        EXPECT_EQ(1u, ReadFixtureNumber(FIXTURE_CHANGER_KEY, "Calls", 0));
        EXPECT_STREQ(SystemDirectoryPath("MPR.DLL").c_str(),
                     ReadFixtureText(FIXTURE_CHANGER_KEY, "LoadedFrom").c_str());
        EXPECT_EQ("SCRSAVE", ReadFixtureText(FIXTURE_CHANGER_KEY, "Provider"));
        EXPECT_EQ(HandleNumber(c.owner == GivenWindow ? owner : front),
                  ReadFixtureNumber(FIXTURE_CHANGER_KEY, "Owner", 1));
        EXPECT_EQ(0u, ReadFixtureNumber(FIXTURE_CHANGER_KEY, "Flags", 1));
        EXPECT_EQ(0u, ReadFixtureNumber(FIXTURE_CHANGER_KEY, "Reserved", 1));
    }
    DestroyWindow(front);
    DestroyWindow(owner);
}

const char FaultingCopy98[] = "faulting98.exe";
const char FaultingCopyCurrent[] = "faultingnt.exe";

struct FaultCase {
    const char* name;
    const char* copy;
    bool win98;
    BOOL runningBefore;
};

// Only the 95/98 family's saver may touch the running state. So the current
// platform's row starts with it on: a guard that switched it off there too
// would show.
const FaultCase kFaultCases[] = {
    {"98 family with a password", FaultingCopy98, true, FALSE},
    {"current platform", FaultingCopyCurrent, false, TRUE},
};

// The system's filter runs the guard's handler when no debugger is there to
// take the fault; Wine's own would attach and end the process itself.
class FaultTest : public Win9xSaverTest {
protected:
    void SetUp() override {
        Win9xSaverTest::SetUp();
        debugger_ = ReadRegistryValue(HKEY_LOCAL_MACHINE, DebuggerKey, "Debugger");
        ASSERT_TRUE(WriteRegistryText(HKEY_LOCAL_MACHINE, DebuggerKey, "Debugger",
                                      "quillmoor-no-such-debugger.exe %ld %ld"));
        crashDialog_ = ReadRegistryValue(HKEY_CURRENT_USER, WineDbgKey, "ShowCrashDialog");
        WriteFixtureNumber(WineDbgKey, "ShowCrashDialog", 0);
        for (const FaultCase& c : kFaultCases) {
            ASSERT_TRUE(CopyFileA(QUILLMOOR_FAULTING_PATH, CopyPath(c.copy).c_str(), FALSE));
            SetProgramMode(c.copy, c.win98, false);
        }
    }
    void TearDown() override {
        for (const FaultCase& c : kFaultCases) {
            ClearProgramMode(c.copy);
        }
        RestoreRegistryValue(HKEY_LOCAL_MACHINE, DebuggerKey, "Debugger", debugger_);
        RestoreRegistryValue(HKEY_CURRENT_USER, WineDbgKey, "ShowCrashDialog", crashDialog_);
        Win9xSaverTest::TearDown();
    }

    static constexpr const char* DebuggerKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug";
    static constexpr const char* WineDbgKey = "Software\\Wine\\WineDbg";
    RegistryValue debugger_ = {};
    RegistryValue crashDialog_ = {};
};

// The fixture is the saver's own start-up whose message loop faults, so the
// fault reaches the guard the way any fault of a real request would: through
// SaverMain and DispatchSaverCommand. Unguarded, the process would end with
// the fault's own code and leave the running state on.
TEST_F(FaultTest, FaultInsideARequestEndsTheRunningStateAndTheProcessWithMinusOne) {
    WritePasswordSetting(1);
    for (const FaultCase& c : kFaultCases) {
        SCOPED_TRACE(c.name);
        ClearFixtureRecords();
        SetFreshRunningState(c.runningBefore);
        program_ = StartProgram(CopyPath(c.copy), "/s");
        EXPECT_EQ(FailureExitCode, WaitForExit(program_, ExitTimeout));
        CloseProgram(program_);
        ASSERT_EQ(1u, ReadFixtureNumber(FIXTURE_FAULT_KEY, "Faults", 0)) << "the request never reached its fault";
        // On at the fault on the 98 family, as the verifier had it switched
        // on; the guard switched it off, and left it as it was on the
        // current platform.
        EXPECT_EQ(c.win98 ? 1u : static_cast<DWORD>(c.runningBefore),
                  ReadFixtureNumber(FIXTURE_FAULT_KEY, "RunningAtFault", 2));
        EXPECT_EQ(c.win98 ? FALSE : c.runningBefore, FreshRunningState()) << "running state after the fault";
    }
}

}  // namespace

int main(int argc, char** argv) {
    return RunTestsInWin98Mode(argc, argv, false);
}
