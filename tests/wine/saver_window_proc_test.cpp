// The outer window procedure on real saver windows: the title, the system
// commands a saver swallows, help and the context menu in preview, and the
// ticks and input after closing has been allowed.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "import_hook.h"
#include "pattern_engine.h"
#include "saver_state.h"
#include "saver_test_windows.h"

namespace {

const int SaverWidth = 320;
const int SaverHeight = 240;

struct SaverFixture {
    HWND host;
    HWND window;
    explicit SaverFixture(bool preview) : host(NULL), window(NULL) {
        ResetSaverProcess();
        StartRecordingDefaultHandling();
        SetCursorPos(500, 400);
        if (preview) {
            host = CreateHostWindow(152, 112);
            window = CreatePreviewSaver(host);
        } else {
            window = CreateFullScreenSaver(SaverWidth, SaverHeight);
        }
        TakePostedMessages(window, WM_CLOSE);
        ClearDefaultCalls();
    }
    ~SaverFixture() {
        DestroyTestWindow(window);
        DestroyTestWindow(host);
    }
};

struct TitleCase {
    const char* name;
    bool preview;
    const char* title;
};

const TitleCase kTitleCases[] = {
    {"full screen keeps its title", false, "Screen Saver"},
    {"preview keeps its title", true, "Preview"},
};

TEST(SaverWindowProc, SetTextIsRefusedAndTheTitleStays) {
    for (const TitleCase& c : kTitleCases) {
        SaverFixture saver(c.preview);
        ASSERT_NE(nullptr, saver.window) << c.name;
        EXPECT_EQ(0, SendMessageA(saver.window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Something else"))) << c.name;
        char title[64] = {};
        GetWindowTextA(saver.window, title, sizeof title);
        EXPECT_STREQ(c.title, title) << c.name;
        EXPECT_FALSE(ReachedDefaultHandling(saver.window, WM_SETTEXT)) << c.name;
    }
}

struct SystemCommandCase {
    const char* name;
    bool preview;
    WPARAM command;
    bool expectDefault;  // false: answered 0 and gone no further
};

const SystemCommandCase kSystemCommandCases[] = {
    {"next window is swallowed", false, SC_NEXTWINDOW, false},
    {"previous window is swallowed", false, SC_PREVWINDOW, false},
    {"starting a screen saver is swallowed", false, SC_SCREENSAVE, false},
    {"screen saver with low bit 1 goes on", false, SC_SCREENSAVE | 1, true},
    {"screen saver with all low bits goes on", false, SC_SCREENSAVE | 0xF, true},
    {"next window plus 2 goes on", false, SC_NEXTWINDOW + 2, true},
    {"previous window with low bit 8 goes on", false, SC_PREVWINDOW | 8, true},
    {"close goes on", false, SC_CLOSE, true},
    {"minimize goes on", false, SC_MINIMIZE, true},
    {"task list goes on", false, SC_TASKLIST, true},
    {"preview passes next window on", true, SC_NEXTWINDOW, true},
    {"preview passes previous window on", true, SC_PREVWINDOW, true},
    {"preview passes screen saver on", true, SC_SCREENSAVE, true},
    {"preview passes close on", true, SC_CLOSE, true},
};

void RunSystemCommandRows(bool preview) {
    SaverFixture saver(preview);
    ASSERT_NE(nullptr, saver.window);
    for (const SystemCommandCase& c : kSystemCommandCases) {
        if (c.preview != preview) {
            continue;
        }
        ClearDefaultCalls();
        const LRESULT result = SendMessageA(saver.window, WM_SYSCOMMAND, c.command, 0);
        EXPECT_EQ(c.expectDefault, ReachedDefaultHandling(saver.window, WM_SYSCOMMAND, c.command)) << c.name;
        if (!c.expectDefault) {
            EXPECT_EQ(0, result) << c.name;
        }
    }
}

TEST(SaverWindowProc, FullScreenSwallowsOnlyThreeSystemCommands) {
    RunSystemCommandRows(false);
}

TEST(SaverWindowProc, PreviewFiltersNoSystemCommand) {
    RunSystemCommandRows(true);
}

// What the saver window procedure posts, recorded on its way to the real
// PostMessageA: the platform refuses to post some messages, and the record
// shows what the program asked for all the same.
struct PostCall {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

typedef BOOL(WINAPI* PostMessageFunction)(HWND, UINT, WPARAM, LPARAM);
PostMessageFunction RealPostMessage = nullptr;
std::vector<PostCall> PostCalls;

BOOL WINAPI RecordingPostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    PostCalls.push_back(PostCall{window, message, wParam, lParam});
    return RealPostMessage(window, message, wParam, lParam);
}

void StartRecordingPosts() {
    if (RealPostMessage == nullptr) {
        RealPostMessage = reinterpret_cast<PostMessageFunction>(
            ReplaceImportedFunction("user32.dll", "PostMessageA", reinterpret_cast<void*>(RecordingPostMessage)));
        ASSERT_NE(nullptr, RealPostMessage);
    }
    PostCalls.clear();
}

struct ForwardCase {
    const char* name;
    bool preview;
    UINT message;
    bool expectForwarded;
    // Posting a system message whose lParam points to memory fails on every
    // Windows (ERROR_MESSAGE_SYNC_ONLY), and WM_HELP carries a HELPINFO
    // pointer: the post is made, but nothing reaches the parent's queue.
    bool expectArrives;
};

const ForwardCase kForwardCases[] = {
    {"preview posts help to the display settings", true, WM_HELP, true, false},
    {"preview posts the context menu to the display settings", true, WM_CONTEXTMENU, true, true},
    {"full screen passes help on", false, WM_HELP, false, false},
    {"full screen passes the context menu on", false, WM_CONTEXTMENU, false, false},
};

TEST(SaverWindowProc, HelpAndContextMenuGoToThePreviewParent) {
    for (const ForwardCase& c : kForwardCases) {
        SaverFixture saver(c.preview);
        ASSERT_NE(nullptr, saver.window) << c.name;
        StartRecordingPosts();
        HELPINFO help;
        ZeroMemory(&help, sizeof help);
        help.cbSize = sizeof help;
        const LPARAM lParam =
            c.message == WM_HELP ? reinterpret_cast<LPARAM>(&help) : MAKELPARAM(20, 30);
        const LRESULT result = SendMessageA(saver.window, c.message, reinterpret_cast<WPARAM>(saver.window), lParam);
        MSG arrived;
        const int arrivals = TakePostedMessages(NULL, c.message, &arrived);
        if (c.expectForwarded) {
            EXPECT_EQ(1, result) << c.name;
            ASSERT_EQ(1u, PostCalls.size()) << c.name;
            EXPECT_EQ(saver.host, PostCalls[0].window) << c.name;
            EXPECT_EQ(c.message, PostCalls[0].message) << c.name;
            EXPECT_EQ(reinterpret_cast<WPARAM>(saver.host), PostCalls[0].wParam) << c.name << ": the parent's own handle";
            EXPECT_EQ(lParam, PostCalls[0].lParam) << c.name;
            EXPECT_FALSE(ReachedDefaultHandling(saver.window, c.message)) << c.name;
        } else {
            EXPECT_TRUE(PostCalls.empty()) << c.name;
            EXPECT_TRUE(ReachedDefaultHandling(saver.window, c.message)) << c.name;
        }
        ASSERT_EQ(c.expectArrives ? 1 : 0, arrivals) << c.name;
        if (c.expectArrives) {
            EXPECT_EQ(saver.host, arrived.hwnd) << c.name;
            EXPECT_EQ(reinterpret_cast<WPARAM>(saver.host), arrived.wParam) << c.name;
            EXPECT_EQ(lParam, arrived.lParam) << c.name;
        }
    }
}

// Once a close has been confirmed (the password check of the 95/98 family
// sets closeConfirmed; nothing else does), the window only waits for its
// destruction: no frames, no cursor hiding, no closes of its own.
struct TickCase {
    const char* name;
    BOOL closeConfirmed;
    WPARAM timerId;
    int32_t expectFrames;
};

const TickCase kTickCases[] = {
    {"the frame timer draws one frame", FALSE, 1, 1},
    {"timer 0 draws one frame", FALSE, 0, 1},
    {"timer 2 draws one frame", FALSE, 2, 1},
    {"any other timer draws one frame", FALSE, 0xBEEF, 1},
    {"after the close the frame timer draws nothing", TRUE, 1, 0},
    {"after the close another timer draws nothing", TRUE, 7, 0},
};

TEST(SaverWindowProc, EveryTickDrawsOneFrameUntilTheCloseIsConfirmed) {
    SaverFixture saver(false);
    ASSERT_NE(nullptr, saver.window);
    for (const TickCase& c : kTickCases) {
        SaverState.closeConfirmed = c.closeConfirmed;
        const int32_t before = PatternState.phase;
        EXPECT_EQ(0, SendMessageA(saver.window, WM_TIMER, c.timerId, 0)) << c.name;
        EXPECT_EQ(before + c.expectFrames, PatternState.phase) << c.name;
    }
}

struct AfterCloseCase {
    const char* name;
    BOOL closeConfirmed;
    UINT message;
    bool expectClose;
    bool expectCursorHidden;
};

const AfterCloseCase kAfterCloseCases[] = {
    {"paint hides the cursor while running", FALSE, WM_PAINT, false, true},
    {"a key closes while running", FALSE, WM_KEYDOWN, true, false},
    {"paint after the close leaves the cursor", TRUE, WM_PAINT, false, false},
    {"a key after the close posts nothing", TRUE, WM_KEYDOWN, false, false},
    {"a system key after the close posts nothing", TRUE, WM_SYSKEYDOWN, false, false},
    {"movement after the close posts nothing", TRUE, WM_MOUSEMOVE, false, false},
    {"left button after the close posts nothing", TRUE, WM_LBUTTONDOWN, false, false},
    {"right button after the close posts nothing", TRUE, WM_RBUTTONDOWN, false, false},
    {"middle button after the close posts nothing", TRUE, WM_MBUTTONDOWN, false, false},
};

TEST(SaverWindowProc, InputAndPaintAfterTheCloseGoStraightToTheDefault) {
    SaverFixture saver(false);
    ASSERT_NE(nullptr, saver.window);
    HCURSOR arrow = LoadCursorA(NULL, IDC_ARROW);
    for (const AfterCloseCase& c : kAfterCloseCases) {
        SaverState.closeConfirmed = c.closeConfirmed;
        ClearDefaultCalls();
        SetCursor(arrow);
        // Far from the reference point, so movement would close if it could.
        SetCursorPos(540, 440);
        SendMessageA(saver.window, c.message, 0, 0);
        EXPECT_EQ(c.expectClose ? 1 : 0, TakePostedMessages(saver.window, WM_CLOSE)) << c.name;
        EXPECT_EQ(c.expectCursorHidden, GetCursor() == NULL) << c.name;
        EXPECT_TRUE(ReachedDefaultHandling(saver.window, c.message)) << c.name;
    }
}

}  // namespace
