// A change of the display while the saver runs: a monitor plugged in or taken
// away, a new size, a change to 256 colours and back. The full-screen window
// must cover the new virtual screen, the preview keep its parent's client
// area, and the pattern and its surface be made again at the new size and in
// the new format, with the next frame right on the window.
//
// Neither Wine here passes a real change of the display on: on the tests'
// Xvfb, ChangeDisplaySettingsExA to any other mode is refused with
// DISP_CHANGE_BADMODE under Wine 8 (one mode) and Wine 10 (which lists 27),
// and only the call that puts the registry's mode back sends WM_DISPLAYCHANGE,
// for the same size; an X server's own resize (Xephyr -resizeable, its window
// made 800 x 600 from 640 x 480) reaches neither Wine's programs, whose screen
// stays 640 x 480 with no WM_DISPLAYCHANGE. So the change is sent to the running request's window
// as the system sends it, from inside the request's own loop, while the test
// program's GetClipBox reports the new virtual screen for the screen's device
// context and its GetDeviceCaps, where a row asks, a palette screen.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "import_hook.h"
#include "pattern_engine.h"
#include "pattern_surface.h"
#include "pattern_window_proc.h"
#include "saver_state.h"
#include "saver_test_windows.h"

namespace {

struct DisplayCase {
    const char* name;
    RECT screen;   // the virtual screen after the change
    bool palette;  // a screen of 256 colours
};

// Applied one after another, to the same running saver.
const DisplayCase kDisplayChanges[] = {
    {"a second monitor plugged in right of the first", {0, 0, 560, 240}, false},
    {"the second monitor taken away again", {0, 0, 320, 240}, false},
    {"a monitor plugged in left of and above the primary", {-120, -60, 320, 240}, false},
    {"the screen made smaller", {0, 0, 200, 150}, false},
    {"a change to 256 colours", {0, 0, 200, 150}, true},
    {"back to true colour, at a new size", {0, 0, 301, 211}, false},
};

RECT ReportedScreen = {0, 0, FixtureSaverWidth, FixtureSaverHeight};
bool ReportedPalette = false;

typedef int(WINAPI* ClipBoxFunction)(HDC, LPRECT);
typedef int(WINAPI* DeviceCapsFunction)(HDC, int);
ClipBoxFunction SystemClipBox = nullptr;
DeviceCapsFunction SystemDeviceCaps = nullptr;

// Only the screen's own context reports the virtual screen; a window's
// context keeps its real clip box.
int WINAPI ReportedClipBox(HDC context, LPRECT box) {
    HWND owner = WindowFromDC(context);
    if (owner != NULL && owner != GetDesktopWindow()) {
        return SystemClipBox(context, box);
    }
    *box = ReportedScreen;
    return SIMPLEREGION;
}

int WINAPI ReportedDeviceCaps(HDC context, int index) {
    const int answer = SystemDeviceCaps(context, index);
    return index == RASTERCAPS && ReportedPalette ? answer | RC_PALETTE : answer;
}

struct ReportedDisplay {
    ImportRedirection clipBox;
    ImportRedirection deviceCaps;
    ReportedDisplay()
        : clipBox("gdi32.dll", "GetClipBox", reinterpret_cast<void*>(ReportedClipBox)),
          deviceCaps("gdi32.dll", "GetDeviceCaps", reinterpret_cast<void*>(ReportedDeviceCaps)) {
        SystemClipBox = reinterpret_cast<ClipBoxFunction>(clipBox.original);
        SystemDeviceCaps = reinterpret_cast<DeviceCapsFunction>(deviceCaps.original);
        ReportedScreen = RECT{0, 0, FixtureSaverWidth, FixtureSaverHeight};
        ReportedPalette = false;
    }
    ReportedDisplay(const ReportedDisplay&) = delete;
    ReportedDisplay& operator=(const ReportedDisplay&) = delete;
    ~ReportedDisplay() { ReportedPalette = false; }
};

// What the saver showed after one change and the frame that followed it.
struct AfterChange {
    RECT window;  // on the screen; a preview's in its host's client area
    RECT client;
    int32_t patternWidth;
    int32_t patternHeight;
    LONG sectionWidth;
    LONG sectionHeight;
    WORD sectionBits;
    bool frameShown;
    std::string frameFault;
};

struct ChangeRun {
    HWND host;  // the preview's host, NULL in full screen
    std::vector<AfterChange> seen;
};

ChangeRun Changes = {};

void SendDisplayChange(HWND saver, const DisplayCase& change) {
    ReportedScreen = change.screen;
    ReportedPalette = change.palette;
    const int width = change.screen.right - change.screen.left;
    const int height = change.screen.bottom - change.screen.top;
    // What the system sends: the new depth, and the new size of the primary
    // monitor (here the whole screen).
    SendMessageA(saver, WM_DISPLAYCHANGE, change.palette ? 8 : 32, MAKELPARAM(width, height));
}

AfterChange Observe(HWND saver) {
    AfterChange after = {};
    GetWindowRect(saver, &after.window);
    if (Changes.host != NULL) {
        MapWindowPoints(NULL, Changes.host, reinterpret_cast<POINT*>(&after.window), 2);
    }
    GetClientRect(saver, &after.client);
    after.patternWidth = PatternState.width;
    after.patternHeight = PatternState.height;
    DIBSECTION section = {};
    GetObjectA(PatternSurface.bitmap, sizeof section, &section);
    after.sectionWidth = section.dsBmih.biWidth;
    after.sectionHeight = section.dsBmih.biHeight;
    after.sectionBits = section.dsBmih.biBitCount;
    // The window's own pixels, where they lie on the X screen: a window
    // reaching left of or above it keeps no pixels there.
    RECT onScreen = after.client;
    MapWindowPoints(saver, NULL, reinterpret_cast<POINT*>(&onScreen), 2);
    if (onScreen.left >= 0 && onScreen.top >= 0) {
        const ::testing::AssertionResult shown = ShowsTheEnginesFrame(saver, after.client.right, after.client.bottom);
        after.frameShown = shown;
        after.frameFault = shown.message();
    } else {
        after.frameShown = true;
    }
    return after;
}

bool ChangeTheDisplayThenEnd(HWND saver) {
    for (const DisplayCase& change : kDisplayChanges) {
        SendDisplayChange(saver, change);
        SendMessageA(saver, WM_TIMER, PatternTimerId, 0);
        GdiFlush();
        Changes.seen.push_back(Observe(saver));
    }
    return EndSaverRequest(saver, Changes.host);
}

struct ModeCase {
    const char* name;
    bool preview;
};

const ModeCase kModes[] = {{"full screen", false}, {"preview", true}};

TEST(DisplayChange, SaverCoversTheNewScreenAndDrawsAtItsSizeAndFormat) {
    ReportedDisplay display;
    ASSERT_NE(nullptr, display.clipBox.original) << "GetClipBox is not imported by the test program";
    ASSERT_NE(nullptr, display.deviceCaps.original) << "GetDeviceCaps is not imported by the test program";
    HDC screen = GetDC(NULL);
    const WORD screenBits = static_cast<WORD>(SystemDeviceCaps(screen, BITSPIXEL));
    ReleaseDC(NULL, screen);
    for (const ModeCase& mode : kModes) {
        TestWindowsGuard windows;
        ResetSaverRecords();
        ReportedScreen = RECT{0, 0, FixtureSaverWidth, FixtureSaverHeight};
        ReportedPalette = false;
        Changes = ChangeRun{};
        if (mode.preview) {
            Changes.host = CreateHostWindow(FixtureHostWidth, FixtureHostHeight, 200, 150);
            ASSERT_NE(nullptr, Changes.host) << mode.name;
        }
        const WatchedRequest run = RunWatchedRequest(SaverRequest(Changes.host).c_str(), ChangeTheDisplayThenEnd);
        EXPECT_FALSE(run.backstop) << mode.name << ": the request did not end as asked";
        EXPECT_EQ(0, run.exitCode) << mode.name;
        ASSERT_EQ(sizeof kDisplayChanges / sizeof kDisplayChanges[0], Changes.seen.size())
            << mode.name << ": the saver's window never came up";
        for (size_t k = 0; k < Changes.seen.size(); ++k) {
            const DisplayCase& change = kDisplayChanges[k];
            const AfterChange& after = Changes.seen[k];
            const RECT expected = mode.preview ? RECT{0, 0, FixtureHostWidth, FixtureHostHeight} : change.screen;
            const LONG width = expected.right - expected.left;
            const LONG height = expected.bottom - expected.top;
            const std::string what = std::string(mode.name) + ", " + change.name;
            EXPECT_TRUE(EqualRect(&expected, &after.window))
                << what << ": the window is at " << Describe(after.window) << ", not " << Describe(expected);
            EXPECT_EQ(width, after.client.right) << what << ": the client width";
            EXPECT_EQ(height, after.client.bottom) << what << ": the client height";
            EXPECT_EQ(width, after.patternWidth) << what << ": the pattern's width";
            EXPECT_EQ(height, after.patternHeight) << what << ": the pattern's height";
            EXPECT_EQ(width, after.sectionWidth) << what << ": the section's width";
            EXPECT_EQ(height, std::abs(after.sectionHeight)) << what << ": the section's height";
            EXPECT_EQ(change.palette ? 8 : screenBits, after.sectionBits) << what << ": the section's bits a pixel";
            EXPECT_TRUE(after.frameShown) << what << ": the frame after the change: " << after.frameFault;
        }
    }
}

}  // namespace
