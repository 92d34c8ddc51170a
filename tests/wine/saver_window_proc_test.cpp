// The outer window procedure on real saver windows: the title, the system
// commands a saver swallows, help and the context menu in preview, the ticks,
// input, activation and power events after closing has been allowed, what
// creation and destruction do to the cursor and the input method, and the
// class a request registers for it.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "import_hook.h"
#include "pattern_engine.h"
#include "saver_state.h"
#include "saver_test_windows.h"

namespace {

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
        StartRecordingDefaultHandling();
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
    StartRecordingDefaultHandling();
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
        StartRecordingDefaultHandling();
        PostCalls.clear();
        ImportRedirection posts("user32.dll", "PostMessageA", reinterpret_cast<void*>(RecordingPostMessage));
        RealPostMessage = reinterpret_cast<PostMessageFunction>(posts.original);
        ASSERT_NE(nullptr, RealPostMessage) << "PostMessageA is not imported by the test program";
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
    WPARAM wParam;
    bool expectClose;
    bool expectCursorHidden;
    bool expectDefault;  // false: answered before DefWindowProcA
};

// Each message that closes or hides the cursor while the saver runs is a row
// before the close and a row after it, so every rule is seen standing down.
const AfterCloseCase kAfterCloseCases[] = {
    {"paint hides the cursor while running", FALSE, WM_PAINT, 0, false, true, true},
    {"a key closes while running", FALSE, WM_KEYDOWN, 0, true, false, true},
    {"losing activation closes while running", FALSE, WM_ACTIVATEAPP, FALSE, true, false, true},
    {"a critical resume closes while running", FALSE, WM_POWER, PWR_CRITICALRESUME, true, false, true},
    {"a power broadcast closes while running", FALSE, WM_POWERBROADCAST, 0, true, false, true},
    {"the cursor query hides it while running", FALSE, WM_SETCURSOR, 0, false, true, false},
    {"paint after the close leaves the cursor", TRUE, WM_PAINT, 0, false, false, true},
    {"a key after the close posts nothing", TRUE, WM_KEYDOWN, 0, false, false, true},
    {"a system key after the close posts nothing", TRUE, WM_SYSKEYDOWN, 0, false, false, true},
    {"movement after the close posts nothing", TRUE, WM_MOUSEMOVE, 0, false, false, true},
    {"left button after the close posts nothing", TRUE, WM_LBUTTONDOWN, 0, false, false, true},
    {"right button after the close posts nothing", TRUE, WM_RBUTTONDOWN, 0, false, false, true},
    {"middle button after the close posts nothing", TRUE, WM_MBUTTONDOWN, 0, false, false, true},
    {"losing activation after the close posts nothing", TRUE, WM_ACTIVATEAPP, FALSE, false, false, true},
    {"a critical resume after the close posts nothing", TRUE, WM_POWER, PWR_CRITICALRESUME, false, false, true},
    {"a power broadcast after the close posts nothing", TRUE, WM_POWERBROADCAST, 0, false, false, true},
    {"the cursor query after the close leaves the cursor", TRUE, WM_SETCURSOR, 0, false, false, true},
};

TEST(SaverWindowProc, InputPaintActivationAndPowerAfterTheCloseGoStraightToTheDefault) {
    SaverFixture saver(false);
    ASSERT_NE(nullptr, saver.window);
    StartRecordingDefaultHandling();
    HCURSOR arrow = LoadCursorA(NULL, IDC_ARROW);
    for (const AfterCloseCase& c : kAfterCloseCases) {
        SaverState.closeConfirmed = c.closeConfirmed;
        ClearDefaultCalls();
        SetCursor(arrow);
        // Far from the reference point, so movement would close if it could.
        SetCursorPos(540, 440);
        SendMessageA(saver.window, c.message, c.wParam, 0);
        EXPECT_EQ(c.expectClose ? 1 : 0, TakePostedMessages(saver.window, WM_CLOSE)) << c.name;
        EXPECT_EQ(c.expectCursorHidden, GetCursor() == NULL) << c.name;
        EXPECT_EQ(c.expectDefault, ReachedDefaultHandling(saver.window, c.message)) << c.name;
    }
}

// The cursor as the window is made, seen in the calls of SetCursor that the
// program makes, each with the message the window was last sent. GetCursor
// cannot tell: Wine drops the thread's cursor itself when it shows a window
// whose class has none, whatever the saver did. And the close rules hide it
// again at WM_SHOWWINDOW, which would cover for a WM_CREATE that did not.
struct CursorCall {
    UINT duringMessage;
    HCURSOR cursor;
};

typedef HCURSOR(WINAPI* SetCursorFunction)(HCURSOR);
SetCursorFunction RealSetCursor = nullptr;
std::vector<CursorCall> CursorCalls;
UINT LastSentMessage = 0;

HCURSOR WINAPI RecordingSetCursor(HCURSOR cursor) {
    CursorCalls.push_back(CursorCall{LastSentMessage, cursor});
    return RealSetCursor(cursor);
}

LRESULT CALLBACK NoteSentMessage(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        LastSentMessage = reinterpret_cast<const CWPSTRUCT*>(lParam)->message;
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
}

// The hook for as long as one row runs.
struct SentMessageHook {
    HHOOK hook;
    SentMessageHook() : hook(SetWindowsHookExA(WH_CALLWNDPROC, NoteSentMessage, NULL, GetCurrentThreadId())) {}
    SentMessageHook(const SentMessageHook&) = delete;
    SentMessageHook& operator=(const SentMessageHook&) = delete;
    ~SentMessageHook() {
        if (hook != NULL) {
            UnhookWindowsHookEx(hook);
        }
    }
};

bool HiddenDuring(UINT message) {
    for (const CursorCall& call : CursorCalls) {
        if (call.duringMessage == message && call.cursor == NULL) {
            return true;
        }
    }
    return false;
}

struct CreationCursorCase {
    const char* name;
    bool preview;
    bool expectHidden;
};

const CreationCursorCase kCreationCursorCases[] = {
    {"full screen hides the cursor at WM_CREATE", false, true},
    {"preview leaves the cursor alone as it is made", true, false},
};

TEST(SaverWindowProc, CreationHidesTheCursorOnlyFullScreen) {
    for (const CreationCursorCase& c : kCreationCursorCases) {
        CursorCalls.clear();
        LastSentMessage = 0;
        ImportRedirection cursor("user32.dll", "SetCursor", reinterpret_cast<void*>(RecordingSetCursor));
        RealSetCursor = reinterpret_cast<SetCursorFunction>(cursor.original);
        ASSERT_NE(nullptr, RealSetCursor) << "SetCursor is not imported by the test program";
        SentMessageHook sent;
        ASSERT_NE(nullptr, sent.hook) << c.name;
        SaverFixture saver(c.preview);
        ASSERT_NE(nullptr, saver.window) << c.name;
        if (c.expectHidden) {
            EXPECT_TRUE(HiddenDuring(WM_CREATE)) << c.name << ": " << CursorCalls.size() << " calls, none at WM_CREATE";
        } else {
            EXPECT_TRUE(CursorCalls.empty()) << c.name << ": " << CursorCalls.size() << " calls";
        }
    }
}

// The input method as the saver reaches it: IMM32.DLL only if the process
// already has it (GetModuleHandleA), its entry through GetProcAddress. Both
// imports are redirected, so that IMM32 can be missing, lack the entry, or
// hand out a stand-in ImmAssociateContext that records its calls in order.
enum InputMethodSetup { ImmNotLoaded, ImmWithoutEntry, ImmWithEntry, ImmWithoutContext };

struct AssociateCall {
    HWND window;
    HIMC context;
};

typedef HMODULE(WINAPI* ModuleHandleFunction)(LPCSTR);
typedef FARPROC(WINAPI* ProcAddressFunction)(HMODULE, LPCSTR);
ModuleHandleFunction RealModuleHandle = nullptr;
ProcAddressFunction RealProcAddress = nullptr;

InputMethodSetup ImmSetup = ImmNotLoaded;
std::vector<AssociateCall> AssociateCalls;
// Never a real module: the stand-ins answer for it, and nothing reads it.
const HMODULE StandInImm = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x5A5A0000u));
// What the stand-in reports as the context it took away.
const HIMC WindowContext = reinterpret_cast<HIMC>(static_cast<uintptr_t>(0x1234u));

HIMC WINAPI RecordingAssociateContext(HWND window, HIMC context) {
    AssociateCalls.push_back(AssociateCall{window, context});
    return context == NULL && ImmSetup == ImmWithEntry ? WindowContext : NULL;
}

HMODULE WINAPI StandInModuleHandle(LPCSTR name) {
    if (name != NULL && lstrcmpiA(name, "IMM32.DLL") == 0) {
        return ImmSetup == ImmNotLoaded ? NULL : StandInImm;
    }
    return RealModuleHandle(name);
}

// The entry is the recorder whichever module it is asked of, so a saver
// that found IMM32 some other way would show in the record too.
FARPROC WINAPI StandInProcAddress(HMODULE module, LPCSTR name) {
    if (HIWORD(reinterpret_cast<uintptr_t>(name)) != 0 && lstrcmpA(name, "ImmAssociateContext") == 0) {
        return ImmSetup == ImmWithoutEntry ? NULL : reinterpret_cast<FARPROC>(RecordingAssociateContext);
    }
    if (module == StandInImm) {
        return NULL;
    }
    return RealProcAddress(module, name);
}

struct InputMethodCase {
    const char* name;
    bool preview;
    InputMethodSetup setup;
    bool expectDetach;   // (window, NULL) during creation
    bool expectRestore;  // (window, the context taken) during destruction
};

const InputMethodCase kInputMethodCases[] = {
    {"full screen: detached at creation, restored at destruction", false, ImmWithEntry, true, true},
    {"preview: detached at creation, restored at destruction", true, ImmWithEntry, true, true},
    {"IMM32 not loaded: no calls", false, ImmNotLoaded, false, false},
    {"IMM32 without ImmAssociateContext: no calls", true, ImmWithoutEntry, false, false},
    {"the window had no context: detached, nothing to restore", true, ImmWithoutContext, true, false},
};

::testing::AssertionResult SameCalls(const std::vector<AssociateCall>& expected,
                                     const std::vector<AssociateCall>& actual) {
    bool same = expected.size() == actual.size();
    for (size_t k = 0; same && k < expected.size(); ++k) {
        same = expected[k].window == actual[k].window && expected[k].context == actual[k].context;
    }
    if (same) {
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "expected " << expected.size() << " calls, got " << actual.size() << ":";
    for (const AssociateCall& call : actual) {
        failure << " (" << call.window << ", " << call.context << ")";
    }
    return failure;
}

TEST(SaverWindowProc, InputMethodIsDetachedAtCreationAndRestoredAtDestruction) {
    for (const InputMethodCase& c : kInputMethodCases) {
        ImmSetup = c.setup;
        AssociateCalls.clear();
        // GetProcAddress first: redirecting GetModuleHandleA looks it up.
        ImportRedirection procAddress("kernel32.dll", "GetProcAddress", reinterpret_cast<void*>(StandInProcAddress));
        RealProcAddress = reinterpret_cast<ProcAddressFunction>(procAddress.original);
        ASSERT_NE(nullptr, RealProcAddress) << "GetProcAddress is not imported by the test program";
        ImportRedirection moduleHandle("kernel32.dll", "GetModuleHandleA",
                                       reinterpret_cast<void*>(StandInModuleHandle));
        RealModuleHandle = reinterpret_cast<ModuleHandleFunction>(moduleHandle.original);
        ASSERT_NE(nullptr, RealModuleHandle) << "GetModuleHandleA is not imported by the test program";

        SaverFixture saver(c.preview);
        ASSERT_NE(nullptr, saver.window) << c.name;
        std::vector<AssociateCall> expected;
        if (c.expectDetach) {
            expected.push_back(AssociateCall{saver.window, NULL});
        }
        EXPECT_TRUE(SameCalls(expected, AssociateCalls)) << c.name << ": after creation";
        DestroyWindow(saver.window);
        if (c.expectRestore) {
            expected.push_back(AssociateCall{saver.window, WindowContext});
        }
        EXPECT_TRUE(SameCalls(expected, AssociateCalls)) << c.name << ": after destruction";
    }
}

// The class the full-screen request registers, read back from its window
// while the request runs. The request is given the shipped saver's own image
// as its instance, loaded here as data, so the icon it finds is the saver's
// icon group 100, as in the saver's own process.
WNDCLASSA requestClass;
bool classRead = false;

// An icon's picture, as its colour bitmap's bits: two loads of one icon are
// two handles, but the same picture. Empty for no icon.
std::vector<BYTE> IconPicture(HICON icon) {
    ICONINFO info;
    if (icon == NULL || !GetIconInfo(icon, &info)) {
        return std::vector<BYTE>();
    }
    std::vector<BYTE> bits;
    BITMAP bitmap;
    if (info.hbmColor != NULL && GetObjectA(info.hbmColor, sizeof bitmap, &bitmap) == sizeof bitmap) {
        bits.resize(static_cast<size_t>(bitmap.bmWidthBytes) * static_cast<size_t>(bitmap.bmHeight));
        GetBitmapBits(info.hbmColor, static_cast<LONG>(bits.size()), bits.data());
    }
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return bits;
}

bool ReadClassAndPressKey(HWND saver) {
    char name[64] = {0};
    GetClassNameA(saver, name, sizeof name);
    classRead = GetClassInfoA(reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(saver, GWLP_HINSTANCE)), name,
                              &requestClass) != FALSE;
    return PressKey(saver);
}

// The shipped saver's image, loaded as data for as long as the guard lives;
// going, it takes away the class registered for it too.
struct SaverImage {
    HMODULE module;
    SaverImage() : module(LoadLibraryExA(QUILLMOOR_SAVER_PATH, NULL, LOAD_LIBRARY_AS_DATAFILE)) {}
    SaverImage(const SaverImage&) = delete;
    SaverImage& operator=(const SaverImage&) = delete;
    ~SaverImage() {
        if (module != NULL) {
            UnregisterClassA(SaverClassName, module);
            FreeLibrary(module);
        }
    }
};

TEST(SaverWindowClass, TheRequestRegistersItWithTheSaversIconNoCursorAndABlackBackground) {
    const SaverImage image;
    const HMODULE saverImage = image.module;
    ASSERT_NE(nullptr, saverImage) << QUILLMOOR_SAVER_PATH << ": error " << GetLastError();
    const HICON saverIcon = LoadIconA(saverImage, MAKEINTRESOURCEA(SaverIconResource));
    ASSERT_NE(nullptr, saverIcon) << "the saver has no icon group 100";
    TestWindowsGuard windows;
    ResetSaverRecords();
    classRead = false;
    const WatchedRequest run = RunWatchedRequest("/s", ReadClassAndPressKey, saverImage);
    EXPECT_EQ(0, run.exitCode);
    ASSERT_TRUE(classRead) << "the class could not be read from the request's window";
    EXPECT_EQ(static_cast<UINT>(CS_OWNDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW), requestClass.style);
    EXPECT_EQ(0, requestClass.cbClsExtra);
    EXPECT_EQ(0, requestClass.cbWndExtra);
    const std::vector<BYTE> picture = IconPicture(saverIcon);
    ASSERT_FALSE(picture.empty()) << "the saver's icon has no picture";
    EXPECT_TRUE(picture == IconPicture(requestClass.hIcon)) << "the class's icon is not the saver's";
    EXPECT_EQ(nullptr, requestClass.hCursor);
    EXPECT_EQ(GetStockObject(BLACK_BRUSH), requestClass.hbrBackground);
    EXPECT_EQ(nullptr, requestClass.lpszMenuName);
}

}  // namespace
