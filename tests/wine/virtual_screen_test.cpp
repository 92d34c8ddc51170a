// The full-screen saver on a desktop of several monitors: its window covers
// the whole virtual screen, parts left of or above the primary monitor
// included, and the pattern is sized to that window. Wine shows one monitor
// here, so the test program's import of GetClipBox is redirected to report a
// virtual screen for the screen's device context; the request itself runs as
// the display settings start it, "/s" with its own loop, watched from inside
// that loop and ended there by a key press.
//
// The window is judged twice: by the rectangle the saver asked CreateWindowExA
// for, which is the program's own doing whatever the platform makes of it, and
// by GetWindowRect once the loop runs. Wine 8 without a window manager takes
// the request as it is, on a 1024 x 768 X screen too: it neither clamps a
// window larger than the screen nor moves one with negative coordinates, and
// the X window it maps has the same size and place. A platform that did clamp
// would fail only the second check.
#include <gtest/gtest.h>
#include <windows.h>

#include "import_hook.h"
#include "pattern_engine.h"
#include "saver_state.h"
#include "saver_test_windows.h"

namespace {

struct VirtualScreenCase {
    const char* name;
    RECT screen;  // the clip box of the screen's device context
};

const VirtualScreenCase kVirtualScreenCases[] = {
    {"second monitor left of and above the primary", {-1280, -200, 1920, 1080}},
    {"second monitor right of the primary", {0, 0, 3840, 1080}},
    {"second monitor stacked above the primary", {0, -1080, 1920, 1080}},
};

typedef int(WINAPI* ClipBoxFunction)(HDC, LPRECT);
typedef HWND(WINAPI* CreateWindowFunction)(DWORD, LPCSTR, LPCSTR, DWORD, int, int, int, int, HWND, HMENU,
                                           HINSTANCE, LPVOID);
ClipBoxFunction realClipBox = nullptr;
CreateWindowFunction realCreateWindow = nullptr;

RECT reportedScreen = {0, 0, 0, 0};
int screenClipBoxCalls = 0;
RECT requestedRectangle = {0, 0, 0, 0};  // what the saver asked CreateWindowExA for
int saverWindowsCreated = 0;

int WINAPI VirtualScreenClipBox(HDC context, LPRECT box) {
    // Only the screen's own context reports the virtual screen; a window's
    // context keeps its real clip box.
    HWND owner = WindowFromDC(context);
    if (owner != NULL && owner != GetDesktopWindow()) {
        return realClipBox(context, box);
    }
    ++screenClipBoxCalls;
    *box = reportedScreen;
    return SIMPLEREGION;
}

HWND WINAPI RecordingCreateWindow(DWORD extendedStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y,
                                  int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                                  LPVOID parameter) {
    if (HIWORD(reinterpret_cast<uintptr_t>(className)) != 0 && lstrcmpA(className, SaverClassName) == 0) {
        ++saverWindowsCreated;
        requestedRectangle = RECT{x, y, x + width, y + height};
    }
    return realCreateWindow(extendedStyle, className, title, style, x, y, width, height, parent, menu, instance,
                            parameter);
}

// Installs both redirections for one test and takes them away again however
// the test ends, so nothing else in the program sees a virtual screen.
struct VirtualScreenRedirection {
    ImportRedirection clipBox;
    ImportRedirection createWindow;
    bool installed;
    VirtualScreenRedirection()
        : clipBox("gdi32.dll", "GetClipBox", reinterpret_cast<void*>(VirtualScreenClipBox)),
          createWindow("user32.dll", "CreateWindowExA", reinterpret_cast<void*>(RecordingCreateWindow)),
          installed(clipBox.original != nullptr && createWindow.original != nullptr) {
        realClipBox = reinterpret_cast<ClipBoxFunction>(clipBox.original);
        realCreateWindow = reinterpret_cast<CreateWindowFunction>(createWindow.original);
    }
    VirtualScreenRedirection(const VirtualScreenRedirection&) = delete;
    VirtualScreenRedirection& operator=(const VirtualScreenRedirection&) = delete;
};

// What the loop showed at its first turn after the window came up.
struct LoopObservation {
    bool seen;
    HWND window;
    RECT windowRectangle;
    RECT clientRectangle;
    int32_t patternWidth;
    int32_t patternHeight;
};

LoopObservation observed;

bool ObserveAndPressKey(HWND saver) {
    observed.seen = true;
    observed.window = saver;
    GetWindowRect(saver, &observed.windowRectangle);
    GetClientRect(saver, &observed.clientRectangle);
    observed.patternWidth = PatternState.width;
    observed.patternHeight = PatternState.height;
    // It travels the whole chain and the close rules end the loop.
    return PressKey(saver);
}

::testing::AssertionResult SameRectangle(const RECT& expected, const RECT& actual) {
    if (EqualRect(&expected, &actual)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "expected (" << expected.left << ", " << expected.top << ")-(" << expected.right << ", "
           << expected.bottom << "), got (" << actual.left << ", " << actual.top << ")-(" << actual.right << ", "
           << actual.bottom << ")";
}

TEST(VirtualScreen, FullScreenSaverCoversTheWholeClipBoxAndSizesThePatternToIt) {
    VirtualScreenRedirection redirection;
    ASSERT_TRUE(redirection.installed) << "GetClipBox or CreateWindowExA is not imported by the test program";
    for (const VirtualScreenCase& c : kVirtualScreenCases) {
        TestWindowsGuard windows;
        ResetSaverRecords();
        reportedScreen = c.screen;
        screenClipBoxCalls = 0;
        saverWindowsCreated = 0;
        requestedRectangle = RECT{0, 0, 0, 0};
        observed = LoopObservation{false, NULL, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 0};

        const WatchedRequest run = RunWatchedRequest("/s", ObserveAndPressKey);

        const int width = c.screen.right - c.screen.left;
        const int height = c.screen.bottom - c.screen.top;
        EXPECT_EQ(1, screenClipBoxCalls) << c.name;
        EXPECT_EQ(1, saverWindowsCreated) << c.name;
        EXPECT_TRUE(SameRectangle(c.screen, requestedRectangle)) << c.name << ": the window asked for";
        ASSERT_TRUE(observed.seen) << c.name << ": the loop never turned with the window up";
        EXPECT_TRUE(SameRectangle(c.screen, observed.windowRectangle)) << c.name << ": the window's rectangle";
        EXPECT_TRUE(SameRectangle(RECT{0, 0, width, height}, observed.clientRectangle))
            << c.name << ": the client rectangle";
        EXPECT_EQ(width, observed.patternWidth) << c.name << ": the pattern's width";
        EXPECT_EQ(height, observed.patternHeight) << c.name << ": the pattern's height";
        EXPECT_FALSE(run.backstop) << c.name << ": the key press did not end the run";
        EXPECT_EQ(0, run.exitCode) << c.name;
        EXPECT_FALSE(IsWindow(observed.window)) << c.name << ": the window outlived its loop";
    }
}

}  // namespace
