// The pattern's window procedure on real windows: creation sizes the pattern
// and starts the frame timer, the background is never erased, destruction
// stops the timer, and an empty window runs without drawing. Every
// redirection and class a test makes is undone at its end, so the program
// also passes run whole and repeated.
#include <gtest/gtest.h>
#include <malloc.h>
#include <windows.h>

#include <vector>

#include "import_hook.h"
#include "pattern_engine.h"
#include "pattern_window_proc.h"
#include "saver_state.h"
#include "saver_test_windows.h"

namespace {

struct TimerCall {
    HWND window;
    UINT_PTR id;
    UINT interval;
    TIMERPROC callback;
};

typedef UINT_PTR(WINAPI* SetTimerFunction)(HWND, UINT_PTR, UINT, TIMERPROC);
SetTimerFunction RealSetTimer = nullptr;
std::vector<TimerCall> TimerCalls;

UINT_PTR WINAPI RecordingSetTimer(HWND window, UINT_PTR id, UINT interval, TIMERPROC callback) {
    TimerCalls.push_back(TimerCall{window, id, interval, callback});
    return RealSetTimer(window, id, interval, callback);
}

// Records the program's SetTimer calls while it lasts and gives the import
// back however the test ends, so no later test runs through the recorder.
struct RecordedTimers {
    ImportRedirection redirection;
    bool installed;
    RecordedTimers()
        : redirection("user32.dll", "SetTimer", reinterpret_cast<void*>(RecordingSetTimer)),
          installed(redirection.original != nullptr) {
        TimerCalls.clear();
        RealSetTimer = reinterpret_cast<SetTimerFunction>(redirection.original);
    }
    ~RecordedTimers() { RealSetTimer = nullptr; }
    RecordedTimers(const RecordedTimers&) = delete;
    RecordedTimers& operator=(const RecordedTimers&) = delete;
};

size_t TableEntries(const int32_t* table) {
    return table == nullptr ? 0 : _msize(const_cast<int32_t*>(table)) / sizeof(int32_t);
}

// Waits, pumping nothing else, for a WM_TIMER of window and removes it.
bool TakeTimerMessage(HWND window, MSG* tick) {
    for (int attempt = 0; attempt < 2000; ++attempt) {
        if (PeekMessageA(tick, window, WM_TIMER, WM_TIMER, PM_REMOVE)) {
            return true;
        }
        Sleep(1);
    }
    return false;
}

struct SizeCase {
    const char* name;
    bool preview;
    int width;
    int height;
    int32_t rowStride;
};

const SizeCase kSizeCases[] = {
    {"preview parent of 152 x 112", true, 152, 112, 152},
    {"preview parent of odd size 153 x 111", true, 153, 111, 156},
    {"full screen of 320 x 240", false, 320, 240, 320},
};

TEST(PatternWindowProc, CreationSizesThePatternAndStartsTheFrameTimer) {
    RecordedTimers timers;
    ASSERT_TRUE(timers.installed) << "SetTimer is not imported by the test program";
    for (const SizeCase& c : kSizeCases) {
        ResetSaverProcess();
        TimerCalls.clear();
        HWND host = c.preview ? CreateHostWindow(c.width, c.height) : NULL;
        HWND window = c.preview ? CreatePreviewSaver(host) : CreateFullScreenSaver(c.width, c.height);
        ASSERT_NE(nullptr, window) << c.name;

        EXPECT_EQ(c.width, PatternState.width) << c.name;
        EXPECT_EQ(c.height, PatternState.height) << c.name;
        EXPECT_EQ(c.rowStride, PatternState.rowStride) << c.name;
        EXPECT_EQ(static_cast<size_t>(2 * c.width), TableEntries(PatternState.xTable)) << c.name;
        EXPECT_EQ(static_cast<size_t>(2 * c.height), TableEntries(PatternState.yTable)) << c.name;
        EXPECT_NE(nullptr, PatternState.pixels) << c.name;
        EXPECT_EQ(PatternFirstPhase, PatternState.phase) << c.name << ": no frame before the first tick";

        ASSERT_EQ(1u, TimerCalls.size()) << c.name;
        EXPECT_EQ(window, TimerCalls[0].window) << c.name;
        EXPECT_EQ(1u, TimerCalls[0].id) << c.name;
        EXPECT_EQ(2u, TimerCalls[0].interval) << c.name;
        EXPECT_EQ(nullptr, TimerCalls[0].callback) << c.name;

        MSG tick;
        ASSERT_TRUE(TakeTimerMessage(window, &tick)) << c.name;
        EXPECT_EQ(1u, tick.wParam) << c.name;
        DispatchMessageA(&tick);
        EXPECT_EQ(PatternFirstPhase + 1, PatternState.phase) << c.name << ": the first tick draws the first frame";

        DestroyTestWindow(window);
        DestroyTestWindow(host);
    }
}

TEST(PatternWindowProc, BackgroundIsNeverErased) {
    ResetSaverProcess();
    StartRecordingDefaultHandling();
    HWND host = CreateHostWindow(40, 30);
    HWND window = CreatePreviewSaver(host);
    ASSERT_NE(nullptr, window);
    // Red is not in the ramp, and the class brush would erase to black.
    FillClient(window, RGB(255, 0, 0));
    HDC context = GetDC(window);
    EXPECT_EQ(0, SendMessageA(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(context), 0));
    ReleaseDC(window, context);
    EXPECT_FALSE(ReachedDefaultHandling(window, WM_ERASEBKGND));
    const std::vector<uint32_t> pixels = ReadClientPixels(window, 40, 30);
    for (size_t k = 0; k < pixels.size(); ++k) {
        ASSERT_EQ(Rgb(255, 0, 0), pixels[k]) << "pixel " << k << " was erased";
    }
    DestroyTestWindow(window);
    DestroyTestWindow(host);
}

const char PatternOnlyClass[] = "QuillmoorPatternOnly";

// A class whose procedure is the pattern's own, without the outer layer,
// registered while this lasts: a later run of the test registers it anew.
struct PatternOnlyRegistration {
    bool registered;
    PatternOnlyRegistration() : registered(false) {
        WNDCLASSA windowClass;
        ZeroMemory(&windowClass, sizeof windowClass);
        windowClass.lpfnWndProc = PatternWindowProc;
        windowClass.hInstance = GetModuleHandleA(NULL);
        windowClass.lpszClassName = PatternOnlyClass;
        registered = RegisterClassA(&windowClass) != 0;
    }
    ~PatternOnlyRegistration() {
        if (registered) {
            EXPECT_TRUE(UnregisterClassA(PatternOnlyClass, GetModuleHandleA(NULL)));
        }
    }
    PatternOnlyRegistration(const PatternOnlyRegistration&) = delete;
    PatternOnlyRegistration& operator=(const PatternOnlyRegistration&) = delete;
};

const UINT_PTR WitnessTimerId = PatternTimerId + 1;
const int WitnessTicks = 5;

// WM_DESTROY is sent to the window without the window going away. After it no
// tick comes, yet the window is alive and draws: a tick sent by hand still
// brings a new frame to the screen, so the quiet is the timer's doing.
TEST(PatternWindowProc, DestroyStopsTheFrameTimer) {
    const int width = 64;
    const int height = 48;
    ResetSaverProcess();
    SaverState.isPreview = TRUE;
    StartRecordingDefaultHandling();
    PatternOnlyRegistration registration;
    ASSERT_TRUE(registration.registered);
    HWND host = CreateHostWindow(width, height);
    HWND window = CreateWindowExA(0, PatternOnlyClass, "", WS_CHILD | WS_VISIBLE, 0, 0, width, height, host, NULL,
                                  GetModuleHandleA(NULL), NULL);
    ASSERT_NE(nullptr, window);
    MSG tick;
    ASSERT_TRUE(TakeTimerMessage(window, &tick)) << "the timer runs before WM_DESTROY";

    EXPECT_EQ(0, SendMessageA(window, WM_DESTROY, 0, 0));
    EXPECT_FALSE(ReachedDefaultHandling(window, WM_DESTROY)) << "WM_DESTROY is not passed on";
    TakePostedMessages(window, WM_TIMER);
    // A second timer on the same window, at the frame timer's interval: while
    // it ticks, the frame timer would have ticked too.
    ASSERT_NE(0u, SetTimer(window, WitnessTimerId, FrameInterval, NULL));
    int witnessTicks = 0;
    int frameTicks = 0;
    const DWORD start = GetTickCount();
    while (witnessTicks < WitnessTicks && GetTickCount() - start < 5000) {
        if (!PeekMessageA(&tick, window, WM_TIMER, WM_TIMER, PM_REMOVE)) {
            Sleep(1);
        } else if (tick.wParam == WitnessTimerId) {
            ++witnessTicks;
        } else {
            ++frameTicks;
        }
    }
    KillTimer(window, WitnessTimerId);
    EXPECT_EQ(WitnessTicks, witnessTicks) << "the second timer did not tick within 5 s";
    EXPECT_EQ(0, frameTicks) << "frame ticks after WM_DESTROY";
    ASSERT_TRUE(IsWindow(window));

    FillClient(window, RGB(255, 0, 0));
    const int32_t phase = PatternState.phase;
    EXPECT_EQ(0, SendMessageA(window, WM_TIMER, PatternTimerId, 0));
    EXPECT_EQ(phase + 1, PatternState.phase) << "no frame was drawn";
    ASSERT_NE(nullptr, PatternState.pixels);
    EXPECT_TRUE(ShowsTheEnginesFrame(window, width, height)) << "the frame did not reach the screen";

    DestroyWindow(window);
    DestroyTestWindow(host);
}

struct EmptyCase {
    const char* name;
    int width;
    int height;
};

const EmptyCase kEmptyCases[] = {
    {"no width", 0, 112},
    {"no height", 152, 0},
    {"no width and no height", 0, 0},
};

// Each empty window is made after one that had a frame buffer, with nothing
// reset between them: the empty one must give that buffer up, not draw into it.
TEST(PatternWindowProc, EmptyClientAreaRunsWithoutDrawing) {
    RecordedTimers timers;
    ASSERT_TRUE(timers.installed) << "SetTimer is not imported by the test program";
    ResetSaverProcess();
    for (const EmptyCase& c : kEmptyCases) {
        HWND drawnHost = CreateHostWindow(FixtureHostWidth, FixtureHostHeight);
        DestroyTestWindow(CreatePreviewSaver(drawnHost));
        DestroyTestWindow(drawnHost);
        ASSERT_NE(nullptr, PatternState.pixels) << c.name << ": the window before had no frame buffer";
        TimerCalls.clear();
        HWND host = CreateHostWindow(c.width, c.height);
        HWND window = CreatePreviewSaver(host);
        ASSERT_NE(nullptr, window) << c.name;
        EXPECT_EQ(c.width, PatternState.width) << c.name;
        EXPECT_EQ(c.height, PatternState.height) << c.name;
        EXPECT_EQ(nullptr, PatternState.pixels) << c.name << ": no frame buffer for an empty window";
        EXPECT_EQ(1u, TimerCalls.size()) << c.name << ": the timer is started all the same";

        const int32_t phase = PatternState.phase;
        for (int tick = 0; tick < 3; ++tick) {
            EXPECT_EQ(0, SendMessageA(window, WM_TIMER, PatternTimerId, 0)) << c.name;
        }
        EXPECT_EQ(phase + 3, PatternState.phase) << c.name << ": the counters still run";
        EXPECT_TRUE(IsWindow(window)) << c.name;
        DestroyTestWindow(window);
        DestroyTestWindow(host);
    }
}

}  // namespace
