// Closing a full-screen saver on the 95/98 family: the verifier's answer, the
// retry interval, re-entry while it is asked, the verify request and the
// AutoPlay answer. A plain window whose procedure is DefaultSaverProc stands
// for the saver; the stand-in PASSWORD.CPL is the verifier, or a function of
// the test's own where the test's clock must run while the verifier answers.
#include <gtest/gtest.h>
#include <windows.h>

#include "close_confirmation.h"
#include "default_saver_proc.h"
#include "fixture_record.h"
#include "import_hook.h"
#include "password_provider.h"
#include "saver_state.h"
#include "saver_test_windows.h"
#include "win9x_support.h"

namespace {

const char TestClassName[] = "QuillmoorCloseConfirmationTest";

typedef void (*VerifierProbe)(HWND window);
typedef void (*SetProbeFunction)(VerifierProbe probe);

// The clock the shell reads, held still: whether a retry falls within the
// interval then depends on the last check's time alone, not on how long the
// machine takes from one call to the next.
const DWORD FrozenTicks = 100000;

DWORD WINAPI FrozenTickCount() {
    return FrozenTicks;
}

DWORD VerifierCalls() {
    return ReadFixtureNumber(FIXTURE_VERIFIER_KEY, "Calls", 0);
}

void SetAnswer(DWORD answer) {
    WriteFixtureNumber(FIXTURE_VERIFIER_KEY, "Answer", answer);
}

// Hands every posted message for the window to it.
void DispatchPending(HWND window) {
    MSG message;
    while (IsWindow(window) && PeekMessageA(&message, window, 0, 0, PM_REMOVE)) {
        DispatchMessageA(&message);
    }
}

class CloseConfirmationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSaverState();
        SaverState.isWin9x = TRUE;
        ClearFixtureRecords();
        WritePasswordSetting(1);
        WNDCLASSA windowClass;
        ZeroMemory(&windowClass, sizeof windowClass);
        windowClass.lpfnWndProc = DefaultSaverProc;
        windowClass.hInstance = GetModuleHandleA(NULL);
        windowClass.lpszClassName = TestClassName;
        RegisterClassA(&windowClass);
    }
    void TearDown() override {
        if (realTickCount_ != nullptr) {
            EXPECT_TRUE(RestoreImportedFunction("kernel32.dll", reinterpret_cast<void*>(FrozenTickCount),
                                                realTickCount_));
            realTickCount_ = nullptr;
        }
        SetVerifierProbe(NULL);
        if (window_ != NULL && IsWindow(window_)) {
            DestroyWindow(window_);
        }
        UnloadPasswordVerifier();
        RemovePasswordSetting();
        SetRunningState(FALSE);
    }

    HWND MakeWindow(HWND parent = NULL) {
        window_ = CreateWindowExA(0, TestClassName, "", parent != NULL ? WS_CHILD | WS_VISIBLE : WS_POPUP | WS_VISIBLE,
                                  0, 0, 200, 150, parent, NULL, GetModuleHandleA(NULL), NULL);
        SaverState.mainWindow = window_;
        return window_;
    }

    void LoadVerifier() {
        LoadPasswordVerifier();
        ASSERT_NE(nullptr, SaverState.verifyPassword);
    }

    void SetVerifierProbe(VerifierProbe probe) {
        if (SaverState.verifierModule == NULL) {
            return;
        }
        SetProbeFunction setProbe = reinterpret_cast<SetProbeFunction>(
            reinterpret_cast<void*>(GetProcAddress(SaverState.verifierModule, "SetVerifierProbe")));
        ASSERT_NE(nullptr, setProbe);
        setProbe(probe);
    }

    void FreezeClock() {
        realTickCount_ =
            ReplaceImportedFunction("kernel32.dll", "GetTickCount", reinterpret_cast<void*>(FrozenTickCount));
        ASSERT_NE(nullptr, realTickCount_) << "GetTickCount is not imported by the test program";
    }

    HWND window_ = NULL;
    void* realTickCount_ = nullptr;
};

// Stands for the verifier's dialog, which shows the cursor.
void ShowCursorWhileAsking(HWND) {
    SetCursor(LoadCursorA(NULL, IDC_ARROW));
}

TEST_F(CloseConfirmationTest, KeyPressAsksOnceRefusalKeepsTheSaverAndRetriesWaitTheInterval) {
    FreezeClock();
    LoadVerifier();
    SetVerifierProbe(ShowCursorWhileAsking);
    HWND window = MakeWindow();
    SetAnswer(0);
    // A reference point away from the cursor, wherever that rests, so the
    // refusal is seen moving it there.
    POINT cursor;
    GetCursorPos(&cursor);
    SaverState.lastCursor = POINT{cursor.x + 7, cursor.y + 9};

    SendMessageA(window, WM_KEYDOWN, 'A', 0);
    DispatchPending(window);
    EXPECT_EQ(1u, VerifierCalls());
    EXPECT_EQ(static_cast<DWORD>(reinterpret_cast<UINT_PTR>(window)),
              ReadFixtureNumber(FIXTURE_VERIFIER_KEY, "Window", 0));
    ASSERT_TRUE(IsWindow(window));
    EXPECT_FALSE(SaverState.closeConfirmed);
    EXPECT_EQ(nullptr, GetCursor());
    EXPECT_EQ(cursor.x, SaverState.lastCursor.x);
    EXPECT_EQ(cursor.y, SaverState.lastCursor.y);

    // The refusal's time is the last check's, and a retry on a clock that
    // has not moved since is too soon.
    EXPECT_EQ(FrozenTicks, SaverState.lastPasswordCheck);
    EXPECT_EQ(0, SendMessageA(window, WM_CLOSE, 0, 0));
    EXPECT_EQ(1u, VerifierCalls());
    ASSERT_TRUE(IsWindow(window));

    // The interval has gone by since the last check.
    SaverState.lastPasswordCheck = FrozenTicks - PasswordRetryInterval;
    EXPECT_EQ(0, SendMessageA(window, WM_CLOSE, 0, 0));
    EXPECT_EQ(2u, VerifierCalls());
    ASSERT_TRUE(IsWindow(window));

    SetAnswer(1);
    SaverState.lastPasswordCheck = FrozenTicks - PasswordRetryInterval;
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(3u, VerifierCalls());
    EXPECT_TRUE(SaverState.closeConfirmed);
    EXPECT_FALSE(IsWindow(window));
}

// The test's window sets no timer, but a saver window's 2 ms frame timer can
// synthesize a tick at any moment, and the stand-in would see it too. So the
// posted ticks carry an id no timer of the saver's uses: the system hands
// out posted messages before synthesized timer ticks, so while one of them
// is left it is the first tick the stand-in finds, whatever else is due.
const WPARAM PostedTick = 0x7E57;

TEST_F(CloseConfirmationTest, TicksQueuedBeforeTheCloseAreTakenBeforeTheVerifierIsAsked) {
    LoadVerifier();
    HWND window = MakeWindow();
    SetAnswer(0);
    ASSERT_TRUE(PostMessageA(window, WM_TIMER, PostedTick, 0));
    ASSERT_TRUE(PostMessageA(window, WM_TIMER, PostedTick, 0));

    EXPECT_EQ(0, SendMessageA(window, WM_CLOSE, 0, 0));

    ASSERT_EQ(1u, VerifierCalls());
    // A missing record counts as a tick left behind.
    EXPECT_NE(PostedTick, ReadFixtureNumber(FIXTURE_VERIFIER_KEY, "QueuedTick", PostedTick));
    EXPECT_TRUE(IsWindow(window));
}

struct RetryCase {
    const char* name;
    uint32_t now;
    uint32_t lastCheck;
    bool tooSoon;
};

const RetryCase kRetryCases[] = {
    {"never asked", 5, NeverChecked, false},
    {"same tick", 1000, 1000, true},
    {"199 ticks later", 1199, 1000, true},
    {"200 ticks later", 1200, 1000, false},
    {"long after", 90000, 1000, false},
    {"199 ticks across the wrap", 0x000000BBu, 0xFFFFFFF4u, true},
    {"200 ticks across the wrap", 0x000000BCu, 0xFFFFFFF4u, false},
    {"asked at tick 0xFFFFFFFE, 1 tick later", 0xFFFFFFFFu, 0xFFFFFFFEu, true},
    {"a clock behind the last check is long after", 999, 1000, false},
};

TEST(PasswordRetryTooSoon, Table) {
    for (const RetryCase& c : kRetryCases) {
        EXPECT_EQ(c.tooSoon, PasswordRetryTooSoon(c.now, c.lastCheck)) << c.name;
    }
}

// A clock of the test's own for the shell to read, and an in-process
// verifier that lets it run while it answers, as a user takes time to type
// into the verifier's dialog. The interval is counted from the verifier's
// return, not from the ask: counted from the ask, a verifier slower than the
// interval would leave it already over when the dialog closed, and the
// movement that follows a refusal would ask again at once.
DWORD runningTicks = 0;

DWORD WINAPI RunningTickCount() {
    return runningTicks;
}

DWORD verifierTakes = 0;
DWORD slowVerifierCalls = 0;

BOOL WINAPI RefuseAfterAWhile(HWND) {
    ++slowVerifierCalls;
    runningTicks += verifierTakes;
    return FALSE;
}

struct RetryAfterReturnCase {
    const char* name;
    DWORD askedAt;           // the clock at the first close
    DWORD verifierTakes;     // ms the verifier spends answering it
    DWORD retryAfterReturn;  // ms from its return to the next close
    bool asksAgain;
};

const RetryAfterReturnCase kRetryAfterReturnCases[] = {
    {"slow verifier, 199 ms after it returned: refused without asking", 100000, 5000, 199, false},
    {"slow verifier, 200 ms after it returned: asked again", 100000, 5000, 200, true},
    {"slow verifier, long after it returned: asked again", 100000, 5000, 60000, true},
    {"quick verifier, 100 ms after it returned, 250 ms after the ask: refused", 100000, 150, 100, false},
    {"verifier that returns across the wrap, 199 ms after: refused", 0xFFFFFF00u, 5000, 199, false},
    {"verifier that returns across the wrap, 200 ms after: asked again", 0xFFFFFF00u, 5000, 200, true},
};

TEST_F(CloseConfirmationTest, RetryIntervalRunsFromTheVerifiersReturn) {
    ImportRedirection clock("kernel32.dll", "GetTickCount", reinterpret_cast<void*>(RunningTickCount));
    ASSERT_NE(nullptr, clock.original) << "GetTickCount is not imported by the test program";
    for (const RetryAfterReturnCase& c : kRetryAfterReturnCases) {
        SCOPED_TRACE(c.name);
        ResetSaverState();
        SaverState.isWin9x = TRUE;
        SaverState.verifyPassword = RefuseAfterAWhile;
        verifierTakes = c.verifierTakes;
        slowVerifierCalls = 0;
        HWND window = MakeWindow();
        runningTicks = c.askedAt;
        EXPECT_EQ(0, SendMessageA(window, WM_CLOSE, 0, 0));
        ASSERT_EQ(1u, slowVerifierCalls);
        const DWORD returnedAt = c.askedAt + c.verifierTakes;
        ASSERT_EQ(returnedAt, runningTicks);

        runningTicks = returnedAt + c.retryAfterReturn;
        EXPECT_EQ(0, SendMessageA(window, WM_CLOSE, 0, 0));
        const DWORD callsAfterTheRetry = c.asksAgain ? 2u : 1u;
        EXPECT_EQ(callsAfterTheRetry, slowVerifierCalls) << c.retryAfterReturn << " ms after the return";
        if (!c.asksAgain) {
            // A close refused for being too soon leaves the interval where
            // it was: once it is over, the verifier is asked again.
            runningTicks = returnedAt + 200;
            EXPECT_EQ(0, SendMessageA(window, WM_CLOSE, 0, 0));
            EXPECT_EQ(2u, slowVerifierCalls) << "at the interval's end";
        }
        EXPECT_TRUE(IsWindow(window));
        EXPECT_FALSE(SaverState.closeConfirmed);
        DestroyWindow(window);
    }
    SaverState.verifyPassword = NULL;
}

// What the saver window did while the verifier was being asked.
struct InFlightRecord {
    int postedCloses;
    LRESULT nestedClose;
    LRESULT setCursorResult;
    bool cursorStillShown;
    bool windowSurvived;
};
InFlightRecord inFlight;

void ActLikeAUserDuringTheDialog(HWND window) {
    // A movement far past the threshold, then every input that closes.
    POINT cursor;
    GetCursorPos(&cursor);
    SetCursorPos(cursor.x + 50, cursor.y + 50);
    SendMessageA(window, WM_MOUSEMOVE, 0, 0);
    SendMessageA(window, WM_KEYDOWN, 'A', 0);
    SendMessageA(window, WM_SYSKEYDOWN, VK_MENU, 0);
    SendMessageA(window, WM_LBUTTONDOWN, 0, 0);
    SendMessageA(window, WM_RBUTTONDOWN, 0, 0);
    SendMessageA(window, WM_MBUTTONDOWN, 0, 0);
    SendMessageA(window, WM_ACTIVATEAPP, 0, 0);
    SendMessageA(window, WM_POWERBROADCAST, 0, 0);
    SendMessageA(window, WM_POWER, PWR_CRITICALRESUME, 0);
    inFlight.postedCloses = TakePostedMessages(window, WM_CLOSE);
    HCURSOR arrow = LoadCursorA(NULL, IDC_ARROW);
    SetCursor(arrow);
    inFlight.setCursorResult = SendMessageA(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window),
                                            MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    inFlight.cursorStillShown = GetCursor() == arrow;
    inFlight.nestedClose = SendMessageA(window, WM_CLOSE, 0, 0);
    inFlight.windowSurvived = IsWindow(window) != FALSE;
    SetCursorPos(cursor.x, cursor.y);
}

TEST_F(CloseConfirmationTest, WhileTheVerifierIsAskedInputPostsNoCloseAndANestedCloseIsRefused) {
    LoadVerifier();
    SetVerifierProbe(ActLikeAUserDuringTheDialog);
    HWND window = MakeWindow();
    SetAnswer(0);
    inFlight = InFlightRecord{0, -1, -1, false, false};

    EXPECT_EQ(0, SendMessageA(window, WM_CLOSE, 0, 0));

    EXPECT_EQ(0, inFlight.postedCloses);
    EXPECT_EQ(0, inFlight.nestedClose);
    EXPECT_TRUE(inFlight.windowSurvived);
    // The cursor is no longer hidden: the message went on to DefWindowProcA,
    // which finds no class cursor and answers 0.
    EXPECT_TRUE(inFlight.cursorStillShown);
    EXPECT_EQ(0, inFlight.setCursorResult);
    EXPECT_EQ(1u, VerifierCalls());
    EXPECT_FALSE(SaverState.checkingPassword);
    EXPECT_TRUE(IsWindow(window));
}

struct VerifyRequestCase {
    const char* name;
    BOOL win9x;
    bool verifier;
    DWORD answer;
    LRESULT expected;
    DWORD expectedCalls;
};

const VerifyRequestCase kVerifyRequestCases[] = {
    {"98 family, verifier accepts", TRUE, true, 1, 1, 1},
    {"98 family, verifier refuses", TRUE, true, 0, 0, 1},
    {"98 family, no verifier", TRUE, false, 0, 1, 0},
    {"current platform goes to DefWindowProcA", FALSE, true, 1, 0, 0},
};

TEST_F(CloseConfirmationTest, VerifyRequestAnswersWithTheVerifier) {
    for (const VerifyRequestCase& c : kVerifyRequestCases) {
        SCOPED_TRACE(c.name);
        ResetSaverState();
        ClearFixtureRecords();
        SaverState.isWin9x = TRUE;
        if (c.verifier) {
            LoadVerifier();
        }
        SaverState.isWin9x = c.win9x;
        SetAnswer(c.answer);
        HWND window = MakeWindow();
        EXPECT_EQ(c.expected, SendMessageA(window, VerifyRequest, 0, 0));
        EXPECT_EQ(c.expectedCalls, VerifierCalls());
        DestroyWindow(window);
        SaverState.isWin9x = TRUE;
        UnloadPasswordVerifier();
    }
}

TEST_F(CloseConfirmationTest, CurrentPlatformClosesAtOnceWithoutAsking) {
    LoadVerifier();
    SaverState.isWin9x = FALSE;
    HWND window = MakeWindow();
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(0u, VerifierCalls());
    EXPECT_FALSE(SaverState.closeConfirmed);
    SaverState.isWin9x = TRUE;
}

struct AutoPlayCase {
    const char* name;
    bool verifier;
    DWORD answer;
    LRESULT expected;
    bool closes;  // once the posted close has been handled
};

// The posted close goes through the confirmation like any other.
const AutoPlayCase kAutoPlayCases[] = {
    {"no verifier: 0, and the close goes through", false, 0, 0, true},
    {"verifier refuses: 1, and the saver stays", true, 0, 1, false},
    {"verifier accepts: 1, and the saver closes", true, 1, 1, true},
};

TEST_F(CloseConfirmationTest, AutoPlayQueryPostsACloseAndTellsWhetherAPasswordGuardsIt) {
    const UINT autoPlay = RegisterWindowMessageA("QueryCancelAutoPlay");
    ASSERT_NE(0u, autoPlay);
    for (const AutoPlayCase& c : kAutoPlayCases) {
        SCOPED_TRACE(c.name);
        ResetSaverState();
        ClearFixtureRecords();
        SaverState.isWin9x = TRUE;
        SaverState.autoPlayMessage = autoPlay;
        if (c.verifier) {
            LoadVerifier();
        }
        SetAnswer(c.answer);
        HWND window = MakeWindow();
        EXPECT_EQ(c.expected, SendMessageA(window, autoPlay, 0, 0));
        MSG posted;
        ASSERT_TRUE(PeekMessageA(&posted, window, WM_CLOSE, WM_CLOSE, PM_NOREMOVE));
        DispatchPending(window);
        EXPECT_EQ(c.closes, !IsWindow(window));
        EXPECT_EQ(c.verifier ? 1u : 0u, VerifierCalls());
        if (IsWindow(window)) {
            DestroyWindow(window);
        }
        UnloadPasswordVerifier();
    }
}

}  // namespace

int main(int argc, char** argv) {
    return RunTestsInWin98Mode(argc, argv, false);
}
