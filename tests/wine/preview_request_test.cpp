// A whole preview request in this process: the display settings' preview
// area is a window made here, the request runs its own message loop, and
// what the preview child shows is compared, pixel by pixel, with the frame
// the engine computes for that size; and the AutoPlay query, which outside
// the 95/98 family closes nothing.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <vector>

#include "import_hook.h"
#include "pattern_engine.h"
#include "saver_state.h"
#include "saver_test_windows.h"

namespace {

// Odd on purpose: the rows of the frame buffer then carry padding.
const int HostWidth = 153;
const int HostHeight = 111;

HWND Host = NULL;
int32_t ShownPhase = 0;
std::vector<uint32_t> Shown;

// Runs inside the request's own loop. Once the saver has drawn at least one
// frame, takes what its window shows and ends the preview the way the
// display settings do: by destroying the preview area.
bool TakeFrameAndEndPreview(HWND preview) {
    if (PatternState.phase == PatternFirstPhase) {
        return false;
    }
    ShownPhase = PatternState.phase;
    Shown = ReadClientPixels(preview, HostWidth, HostHeight);
    DestroyWindow(Host);
    return true;
}

// A preview request for a new host window, the display settings' preview
// area, as they would start it.
WatchedRequest RunPreviewInANewHost(bool (*watch)(HWND preview)) {
    Host = CreateHostWindow(HostWidth, HostHeight, 200, 150);
    EXPECT_NE(nullptr, Host);
    char request[32];
    std::snprintf(request, sizeof request, "/p %lu",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(Host)));
    return RunWatchedRequest(request, watch);
}

// The frame the engine draws after this many ticks from a fresh start.
std::vector<uint8_t> EngineFrame(int32_t ticks, int32_t* rowStride) {
    ResetPatternState();
    SetPatternSize(HostWidth, HostHeight);
    BuildSineTables();
    std::vector<uint8_t> frame(static_cast<size_t>(PatternState.rowStride) * HostHeight, 0);
    PatternState.pixels = frame.data();
    for (int32_t k = 0; k < ticks; ++k) {
        StepPattern();
    }
    *rowStride = PatternState.rowStride;
    PatternState.pixels = nullptr;
    return frame;
}

TEST(PreviewRequest, ShowsTheEngineFrameThroughTheRampAndEndsWithZero) {
    TestWindowsGuard windows;
    ResetSaverRecords();
    ShownPhase = 0;
    Shown.clear();
    const WatchedRequest run = RunPreviewInANewHost(TakeFrameAndEndPreview);

    EXPECT_FALSE(run.backstop) << "the preview outlived its host, or drew no frame";
    EXPECT_EQ(0, run.exitCode);
    EXPECT_FALSE(IsWindow(Host));
    EXPECT_TRUE(SaverState.isPreview);
    ASSERT_FALSE(Shown.empty()) << "no frame was drawn";
    EXPECT_EQ(HostWidth, PatternState.width);
    EXPECT_EQ(HostHeight, PatternState.height);

    int32_t stride = 0;
    const std::vector<uint8_t> frame = EngineFrame(ShownPhase - PatternFirstPhase, &stride);
    int wrong = 0;
    for (int j = 0; j < HostHeight; ++j) {
        for (int i = 0; i < HostWidth; ++i) {
            const uint32_t expected = RampRgb(frame[static_cast<size_t>(j * stride + i)]);
            const uint32_t actual = Shown[static_cast<size_t>(j * HostWidth + i)];
            if (actual != expected && ++wrong <= 5) {
                ADD_FAILURE() << "pixel " << i << "," << j << " is " << std::hex << actual << ", expected "
                              << expected;
            }
        }
    }
    EXPECT_EQ(0, wrong) << "of " << HostWidth * HostHeight << " pixels, frame " << ShownPhase - PatternFirstPhase;
}

// The AutoPlay query is answered on the 95/98 family only; elsewhere the
// saver registers no message for it, and the query closes nothing.
bool queried = false;
LRESULT autoPlayAnswer = -1;
int closesAfterQuery = -1;

bool AskAutoPlayThenEndPreview(HWND preview) {
    queried = true;
    autoPlayAnswer = SendMessageA(preview, RegisterWindowMessageA("QueryCancelAutoPlay"), 0, 0);
    closesAfterQuery = TakePostedMessages(preview, WM_CLOSE);
    DestroyWindow(Host);
    return true;
}

TEST(PreviewRequest, AutoPlayQueryClosesNothingOutsideThe95And98Family) {
    TestWindowsGuard windows;
    ResetSaverRecords();
    queried = false;
    const WatchedRequest run = RunPreviewInANewHost(AskAutoPlayThenEndPreview);

    ASSERT_FALSE(SaverState.isWin9x) << "this holds only where Wine reports the NT family";
    ASSERT_TRUE(queried) << "the preview's loop never ran";
    EXPECT_EQ(0, closesAfterQuery) << "the query posted a close";
    EXPECT_EQ(0, autoPlayAnswer);
    EXPECT_FALSE(run.backstop);
    EXPECT_EQ(0, run.exitCode);
}

// A preview lives inside the display settings and must not take the front
// from them: the saver asks for the foreground only full screen.
bool EndPreview(HWND) {
    DestroyWindow(Host);
    return true;
}

WatchedRequest RunPreviewRecordingForeground() {
    ForegroundRecording foreground;
    return RunPreviewInANewHost(EndPreview);
}

TEST(PreviewRequest, TakesNotTheForeground) {
    TestWindowsGuard windows;
    ResetSaverRecords();
    const WatchedRequest run = RunPreviewRecordingForeground();
    EXPECT_TRUE(run.endingSent) << "the preview's loop never ran with its window up";
    EXPECT_TRUE(ForegroundRequests.empty()) << "the preview asked for the foreground";
    EXPECT_EQ(0, run.exitCode);
}

}  // namespace
