// The drawing surface at the edges of its sizes, one pixel to the largest
// frame: every frame lands inside the section's bits, padding and the rest of
// the section's last page untouched.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "edge_sizes.h"
#include "frame_difference.h"
#include "pattern_engine.h"
#include "pattern_surface.h"
#include "plain_frame.h"
#include "saver_test_windows.h"

namespace {

const uint8_t Untouched = 0xA5;

// Something to present into; its size does not matter to the surface.
const int TargetSize = 64;

void StartPattern(int32_t width, int32_t height) {
    ResetPatternState();
    PatternSurface = SurfaceRecord{};
    SetPatternSize(width, height);
    BuildSineTables();
}

// The program keeps its section and tables to the end of the process; the
// tests make one of each per case, so each case gives its own back.
void EndPattern() {
    if (PatternSurface.bitmap != NULL) {
        DeleteObject(PatternSurface.bitmap);
    }
    std::free(PatternState.xTable);
    std::free(PatternState.yTable);
    PatternSurface = SurfaceRecord{};
    ResetPatternState();
}

// Past the last row, the rest of the section's last page: nothing of the
// program belongs there, so it must still hold the zeros it was given.
size_t WrittenAfterFrame() {
    MEMORY_BASIC_INFORMATION region;
    const uint8_t* end = PatternState.pixels + FrameBytes(PatternState);
    if (VirtualQuery(end - 1, &region, sizeof region) == 0) {
        return 0;
    }
    const uint8_t* regionEnd = static_cast<const uint8_t*>(region.BaseAddress) + region.RegionSize;
    size_t written = 0;
    for (const uint8_t* p = end; p < regionEnd; ++p) {
        written += *p != 0 ? 1 : 0;
    }
    return written;
}

class SurfaceSizes : public ::testing::TestWithParam<EdgeSizeCase> {
protected:
    void TearDown() override { EndPattern(); }
};

// Each frame in the section's bits is held against the frame drawn pixel by
// pixel into a buffer marked the same way, padding at the ends of rows included.
TEST_P(SurfaceSizes, FramesStayInsideTheSection) {
    const EdgeSizeCase c = GetParam();
    StartPattern(c.width, c.height);
    HWND target = CreateHostWindow(TargetSize, TargetSize);
    ASSERT_NE(static_cast<HWND>(NULL), target);
    HDC dc = GetDC(target);
    CreatePatternSurface(dc);

    const size_t bytes = FrameBytes(PatternState);
    ASSERT_NE(nullptr, PatternState.pixels);
    ASSERT_EQ(0u, WrittenAfterFrame()) << "the section's last page was not clean to begin with";
    std::memset(PatternState.pixels, Untouched, bytes);

    std::vector<uint8_t> expected(bytes, Untouched);
    const RECT client = {0, 0, c.width, c.height};
    for (int frame = 1; frame <= 3; ++frame) {
        StepPattern();
        PresentPattern(dc, client);
        DrawPlainFrame(PatternState, expected.data());
        const std::string difference =
            FirstFrameDifference(PatternState.pixels, expected.data(), bytes, 0, PatternState.rowStride);
        EXPECT_TRUE(difference.empty()) << "frame " << frame << ": " << difference;
        EXPECT_EQ(0u, WrittenAfterFrame()) << "frame " << frame << ": bytes after the last row were written";
    }
    ReleaseDC(target, dc);
    DestroyTestWindow(target);
}

// The sizes that get a section; the empty ones get none, which the surface's
// own test shows with the other sections that cannot be made.
std::vector<EdgeSizeCase> DrawableEdgeSizes() {
    std::vector<EdgeSizeCase> sizes;
    for (const EdgeSizeCase& c : kEdgeSizes) {
        if (!IsEmptySize(c)) {
            sizes.push_back(c);
        }
    }
    return sizes;
}

INSTANTIATE_TEST_SUITE_P(EdgeSizes, SurfaceSizes, ::testing::ValuesIn(DrawableEdgeSizes()), EdgeSizeTestName);

}  // namespace
