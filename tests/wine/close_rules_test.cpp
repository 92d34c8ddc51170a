// The close rules, driven with real messages on real saver windows: which
// messages post a WM_CLOSE, full screen and in preview, and what the first
// WM_CLOSE does.
#include <gtest/gtest.h>
#include <windows.h>

#include "saver_state.h"
#include "saver_test_windows.h"

namespace {

// The fixture makes every window with the cursor here.
const POINT Origin = FixtureCursor;

// A row describes one message sent to the saver. The offset is measured from the running reference
// point rather than from a fixed spot, so a row's distance can be read without knowing the rows
// before it.
struct CloseRuleCase {
    const char* name;
    bool preview;
    UINT message;
    WPARAM wParam;
    POINT moved;  // cursor offset from the reference point when the message arrives
    bool expectClose;
};

// Movement counts as the sum of the horizontal and vertical distances, whatever their signs: {3,
// 1} and {-2, -2} both make 4 and keep the saver, {4, 1} and {-3, -2} make 5 and close it. Rows
// about other messages use {0, 0}, which leaves the cursor on the reference point, so a close
// there can only come from the message itself. The WM_POWER rows cover the values on both sides of
// PWR_CRITICALRESUME, since that one alone closes.
const CloseRuleCase kCloseRuleCases[] = {
    {"key press closes", false, WM_KEYDOWN, 'A', {0, 0}, true},
    {"system key press closes", false, WM_SYSKEYDOWN, 'X', {0, 0}, true},
    {"left button closes", false, WM_LBUTTONDOWN, MK_LBUTTON, {0, 0}, true},
    {"right button closes", false, WM_RBUTTONDOWN, MK_RBUTTON, {0, 0}, true},
    {"middle button closes", false, WM_MBUTTONDOWN, MK_MBUTTON, {0, 0}, true},
    {"key release keeps it", false, WM_KEYUP, 'A', {0, 0}, false},
    {"button release keeps it", false, WM_LBUTTONUP, 0, {0, 0}, false},
    {"mouse message without movement keeps it", false, WM_MOUSEMOVE, 0, {0, 0}, false},
    {"4 px of movement keeps it", false, WM_MOUSEMOVE, 0, {3, 1}, false},
    {"4 px up and left keeps it", false, WM_MOUSEMOVE, 0, {-2, -2}, false},
    {"5 px of movement closes", false, WM_MOUSEMOVE, 0, {4, 1}, true},
    {"5 px up and left closes", false, WM_MOUSEMOVE, 0, {-3, -2}, true},
    {"5 px straight down closes", false, WM_MOUSEMOVE, 0, {0, 5}, true},
    {"deactivation closes", false, WM_ACTIVATEAPP, 0, {0, 0}, true},
    {"activation keeps it", false, WM_ACTIVATEAPP, 1, {0, 0}, false},
    {"any non-zero activation keeps it", false, WM_ACTIVATEAPP, 0x1234, {0, 0}, false},
    {"critical resume closes", false, WM_POWER, PWR_CRITICALRESUME, {0, 0}, true},
    {"power message 0 keeps it", false, WM_POWER, 0, {0, 0}, false},
    {"suspend request keeps it", false, WM_POWER, PWR_SUSPENDREQUEST, {0, 0}, false},
    {"suspend resume keeps it", false, WM_POWER, PWR_SUSPENDRESUME, {0, 0}, false},
    {"power message 4 keeps it", false, WM_POWER, 4, {0, 0}, false},
    {"power broadcast of suspend closes", false, WM_POWERBROADCAST, PBT_APMSUSPEND, {0, 0}, true},
    {"power broadcast of resume closes", false, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, {0, 0}, true},
    {"power broadcast with 0 closes", false, WM_POWERBROADCAST, 0, {0, 0}, true},
    {"preview ignores keys", true, WM_KEYDOWN, 'A', {0, 0}, false},
    {"preview ignores system keys", true, WM_SYSKEYDOWN, 'X', {0, 0}, false},
    {"preview ignores the left button", true, WM_LBUTTONDOWN, MK_LBUTTON, {0, 0}, false},
    {"preview ignores the right button", true, WM_RBUTTONDOWN, MK_RBUTTON, {0, 0}, false},
    {"preview ignores the middle button", true, WM_MBUTTONDOWN, MK_MBUTTON, {0, 0}, false},
    {"preview ignores large movement", true, WM_MOUSEMOVE, 0, {40, 30}, false},
    {"preview ignores deactivation", true, WM_ACTIVATEAPP, 0, {0, 0}, false},
    {"preview ignores critical resume", true, WM_POWER, PWR_CRITICALRESUME, {0, 0}, false},
    {"preview ignores power broadcasts", true, WM_POWERBROADCAST, PBT_APMSUSPEND, {0, 0}, false},
};

// The rows of one mode run in order on one window, as messages arrive at a
// running saver. The reference point of the mouse rule starts where the
// cursor was at creation and follows the rows whose movement closed.
void RunCloseRuleRows(bool preview) {
    SaverFixture saver(preview);
    ASSERT_NE(nullptr, saver.window);
    POINT reference = Origin;
    for (const CloseRuleCase& c : kCloseRuleCases) {
        if (c.preview != preview) {
            continue;
        }
        // After {4, 1} closes, the reference is Origin + (4, 1), so the next row, {-3, -2}, puts
        // the cursor at Origin + (1, -1). That is 5 px from the new reference but only 2 px from
        // Origin, so a reference that failed to follow would show here.
        const POINT cursor = {reference.x + c.moved.x, reference.y + c.moved.y};
        // The message below carries 0 as its lParam, so the movement can reach the mouse rule only
        // through the real cursor position, which has to be set first.
        SetCursorPos(cursor.x, cursor.y);
        SendMessageA(saver.window, c.message, c.wParam, 0);
        // The count is exact, so a message that posts two closes fails as well. The close is taken
        // from the queue and not dispatched, which keeps the window alive for the next row and
        // keeps this close out of that row's count.
        EXPECT_EQ(c.expectClose ? 1 : 0, TakePostedMessages(saver.window, WM_CLOSE)) << c.name;
        EXPECT_TRUE(IsWindow(saver.window)) << c.name << ": only a posted close may end the saver";
        // A close caused by a key, a button or a power message leaves the saver's reference where
        // it was, so the local copy must stay put too.
        if (c.message == WM_MOUSEMOVE && c.expectClose) {
            reference = cursor;
        }
    }
}

TEST(CloseRules, FullScreenTable) {
    RunCloseRuleRows(false);
}

TEST(CloseRules, PreviewTable) {
    RunCloseRuleRows(true);
}

// One window, a sequence of cursor positions and messages: the reference
// point is taken at creation and moves only when the mouse rule posts.
struct MouseStep {
    const char* name;
    UINT message;
    POINT cursor;     // offset from Origin
    bool expectClose;
    POINT reference;  // expected reference point afterwards, offset from Origin
};

// The key row at {3, 0} matters for the later step to {5, 0}: had the key moved the reference to
// 3, that step would measure 2 px and not close. From the new reference {5, 0}, the position {2,
// -2} is 3 + 2 = 5 px away and closes; from there {4, 0} is 2 + 2 = 4 px and does not.
const MouseStep kMouseSteps[] = {
    {"1 px", WM_MOUSEMOVE, {1, 0}, false, {0, 0}},
    {"2 px in all", WM_MOUSEMOVE, {2, 0}, false, {0, 0}},
    {"3 px in all", WM_MOUSEMOVE, {3, 0}, false, {0, 0}},
    {"a key closes but leaves the reference", WM_KEYDOWN, {3, 0}, true, {0, 0}},
    {"4 px in all", WM_MOUSEMOVE, {4, 0}, false, {0, 0}},
    {"the fifth single-pixel step closes", WM_MOUSEMOVE, {5, 0}, true, {5, 0}},
    {"1 px from the new reference", WM_MOUSEMOVE, {6, 0}, false, {5, 0}},
    {"a button closes but leaves the reference", WM_LBUTTONDOWN, {6, 0}, true, {5, 0}},
    {"back 3 and up 2 from the reference closes", WM_MOUSEMOVE, {2, -2}, true, {2, -2}},
    {"4 px diagonally from there", WM_MOUSEMOVE, {4, 0}, false, {2, -2}},
};

TEST(CloseRules, SmallMovementsAddUpFromTheReferencePoint) {
    SaverFixture saver(false);
    ASSERT_NE(nullptr, saver.window);
    EXPECT_EQ(Origin.x, SaverState.lastCursor.x) << "reference point taken at creation";
    EXPECT_EQ(Origin.y, SaverState.lastCursor.y) << "reference point taken at creation";
    for (const MouseStep& step : kMouseSteps) {
        SetCursorPos(Origin.x + step.cursor.x, Origin.y + step.cursor.y);
        // The key and button rows pass 0 as wParam too, so their closes depend on the message
        // alone and not on which key or button state it reports.
        SendMessageA(saver.window, step.message, 0, 0);
        EXPECT_EQ(step.expectClose ? 1 : 0, TakePostedMessages(saver.window, WM_CLOSE)) << step.name;
        // The reference is compared after the rows that post nothing as well, so one that crept
        // along with each small movement would fail at the first 1 px step.
        EXPECT_EQ(Origin.x + step.reference.x, SaverState.lastCursor.x) << step.name;
        EXPECT_EQ(Origin.y + step.reference.y, SaverState.lastCursor.y) << step.name;
    }
}

struct SetCursorCase {
    const char* name;
    bool preview;
    // When this is false the test checks only that the cursor is unchanged, not what the message
    // returned.
    bool expectHidden;
};

const SetCursorCase kSetCursorCases[] = {
    {"full screen hides the cursor and answers 1", false, true},
    {"preview leaves the cursor alone", true, false},
};

TEST(CloseRules, SetCursorHidesTheCursorOnlyFullScreen) {
    for (const SetCursorCase& c : kSetCursorCases) {
        SaverFixture saver(c.preview);
        ASSERT_NE(nullptr, saver.window) << c.name;
        HCURSOR arrow = LoadCursorA(NULL, IDC_ARROW);
        // A visible cursor is set first so that the outcome can be told from the starting state: a
        // NULL cursor afterwards can then only be the saver's doing.
        SetCursor(arrow);
        const LRESULT result =
            SendMessageA(saver.window, WM_SETCURSOR, reinterpret_cast<WPARAM>(saver.window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        if (c.expectHidden) {
            EXPECT_EQ(1, result) << c.name;
            EXPECT_EQ(NULL, GetCursor()) << c.name;
        } else {
            EXPECT_EQ(arrow, GetCursor()) << c.name;
        }
        EXPECT_EQ(0, TakePostedMessages(saver.window, WM_CLOSE)) << c.name;
    }
}

TEST(CloseRules, KeyPressPostsOneCloseAndTheFirstCloseEndsTheRun) {
    SaverFixture saver(false);
    ASSERT_NE(nullptr, saver.window);
    SendMessageA(saver.window, WM_KEYDOWN, VK_SPACE, 0);
    MSG close;
    // SendMessageA returns once the window procedure has finished, so a close posted by the key
    // press is already in the queue here. The message is kept so that it can be dispatched below.
    ASSERT_EQ(1, TakePostedMessages(saver.window, WM_CLOSE, &close));
    EXPECT_EQ(0u, close.wParam);
    EXPECT_EQ(0, close.lParam);

    DispatchMessageA(&close);
    EXPECT_FALSE(IsWindow(saver.window)) << "no password on this platform: the first close destroys the window";
    EXPECT_FALSE(SaverState.closeConfirmed) << "no confirmation is asked on this platform";
    MSG quit;
    // The quit message belongs to the thread and not to a window, so it is looked for with a NULL
    // handle. Removing it also matters for what runs next on this thread: a WM_QUIT left in the
    // queue would end the next message loop.
    ASSERT_TRUE(PeekMessageA(&quit, NULL, WM_QUIT, WM_QUIT, PM_REMOVE)) << "WM_DESTROY posts the quit message";
    EXPECT_EQ(0u, quit.wParam);
}

}  // namespace
