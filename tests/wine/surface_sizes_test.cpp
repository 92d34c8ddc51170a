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
    if (PatternSurface.screenPixels != nullptr) {
        HeapFree(GetProcessHeap(), 0, PatternState.pixels);  // the frame buffer beside a section of the screen's format
    }
    PatternSurface = SurfaceRecord{};
    ResetPatternState();
}

// Past the last row, the rest of the section's last page: nothing of the
// program belongs there, so it must still hold the zeros it was given.
size_t WrittenAfter(const uint8_t* end) {
    MEMORY_BASIC_INFORMATION region;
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

size_t WrittenAfterFrame() {
    return WrittenAfter(PatternState.pixels + FrameBytes(PatternState));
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
    {
        // The section whose bits are the engine's frame buffer.
        EightBitSectionsOnly eightBit;
        CreatePatternSurface(dc);
    }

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

// The section the screen's format chose, at the same sizes: after each frame,
// every pixel of a 32-bit section is the ramp colour of the index there in
// the frame drawn pixel by pixel for the same counters (StepPattern draws
// into the section itself), and nothing past its last row is written. Where the system cannot
// make so large a section, the surface must have fallen back to the 8-bit
// one, whose bits are the frame buffer itself.
TEST_P(SurfaceSizes, ScreenFormatSectionHoldsTheFrame) {
    const EdgeSizeCase c = GetParam();
    StartPattern(c.width, c.height);
    HWND target = CreateHostWindow(TargetSize, TargetSize);
    ASSERT_NE(static_cast<HWND>(NULL), target);
    HDC dc = GetDC(target);
    CreatePatternSurface(dc);
    ASSERT_NE(nullptr, PatternState.pixels);
    DIBSECTION section;
    ASSERT_EQ(static_cast<int>(sizeof section), GetObjectA(PatternSurface.bitmap, sizeof section, &section));
    if (section.dsBmih.biBitCount != 32) {
        EXPECT_EQ(8, section.dsBmih.biBitCount) << "a section of neither the screen's format nor 8 bits";
        EXPECT_EQ(static_cast<void*>(PatternState.pixels), section.dsBm.bmBits);
    } else {
        const uint8_t* bits = static_cast<const uint8_t*>(section.dsBm.bmBits);
        const size_t rowBytes = static_cast<size_t>(section.dsBm.bmWidthBytes);
        ASSERT_EQ(4u * static_cast<size_t>(c.width), rowBytes);
        const RECT client = {0, 0, c.width, c.height};
        std::vector<uint8_t> expected(FrameBytes(PatternState));
        for (int frame = 1; frame <= 2; ++frame) {
            StepPattern();
            PresentPattern(dc, client);
            GdiFlush();
            DrawPlainFrame(PatternState, expected.data());
            size_t wrong = 0;
            for (int j = 0; j < c.height; ++j) {
                const uint8_t* indices = expected.data() + static_cast<size_t>(j) * PatternState.rowStride;
                const uint8_t* row = bits + static_cast<size_t>(j) * rowBytes;
                for (int i = 0; i < c.width; ++i) {
                    uint32_t pixel;
                    std::memcpy(&pixel, row + 4 * static_cast<size_t>(i), sizeof pixel);
                    if (pixel != RampRgb(indices[i]) && ++wrong <= 3) {
                        ADD_FAILURE() << "frame " << frame << ": pixel " << i << "," << j << " is " << std::hex
                                      << pixel << ", index " << std::dec << int{indices[i]} << " is "
                                      << std::hex << RampRgb(indices[i]);
                    }
                }
            }
            EXPECT_EQ(0u, wrong) << "frame " << frame;
            EXPECT_EQ(0u, WrittenAfter(bits + rowBytes * static_cast<size_t>(c.height)))
                << "frame " << frame << ": bytes after the section's last row were written";
        }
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
