// Whole frames: their bytes for small sizes, the part the phase's low byte
// plays, and which bytes of the buffer a frame writes.
#include <gtest/gtest.h>

#include <vector>

#include "frame_render.h"
#include "pattern_test_support.h"

namespace {

struct PathCase {
    const char* name;
    RenderPath path;
};

const PathCase kPathCases[] = {
    {"32-bit words", RenderPathScalar},
    {"SSE2", RenderPathSse2},
    {"AVX2", RenderPathAvx2},
};

// Runs a check once on every drawing path this CPU has: the picture must not
// depend on the path.
template <typename Check>
void OnEveryPath(Check check) {
    for (const PathCase& path : kPathCases) {
        if (!ForceRenderPath(path.path)) {
            continue;
        }
        SCOPED_TRACE(path.name);
        check();
    }
    UseWidestRenderPath();
}

struct FrameCase {
    const char* name;
    int32_t width;
    int32_t height;
    int steps;  // frames drawn since creation
    int32_t phase;
    int32_t xOffset;
    int32_t yOffset;
    std::vector<uint8_t> rows;  // width bytes per row, top row first
};

// The rows below the first of the 12 x 7 frames were computed from the
// formula on their own, apart from the engine.
const FrameCase kFrameCases[] = {
    {"4 x 2, first frame", 4, 2, 1, 41, 0, 0, {0, 210, 2, 118, 3, 211, 1, 119}},
    {"4 x 2, second frame", 4, 2, 2, 42, 0, 0, {0, 210, 6, 118, 1, 209, 7, 113}},
    {"12 x 7, first frame",
     12,
     7,
     1,
     41,
     9,
     5,
     {163, 174, 185, 213, 236, 0,   7,   254, 17,  43,  66,  80,   //
      89,  86,  71,  47,  20,  248, 241, 246, 27,  33,  78,  88,   //
      117, 124, 111, 7,   62,  46,  213, 48,  35,  25,  112, 98,   //
      18,  7,   20,  126, 71,  85,  174, 87,  68,  116, 29,  13,   //
      7,   2,   29,  113, 72,  92,  163, 98,  117, 79,  38,  60,   //
      97,  102, 7,   111, 84,  64,  185, 70,  83,  105, 14,  16,   //
      116, 79,  94,  56,  15,  29,  228, 31,  10,  50,  89,  69}},
    {"12 x 7, second frame",
     12,
     7,
     2,
     42,
     0,
     0,
     {0,   57,  211, 212, 209, 62,  26,  115, 103, 104, 97,  118,  //
      122, 65,  83,  174, 85,  68,  124, 27,  15,  6,   13,  24,   //
      118, 79,  93,  166, 95,  76,  76,  37,  53,  62,  51,  32,   //
      18,  85,  67,  190, 65,  80,  104, 3,   31,  22,  17,  12,   //
      59,  0,   20,  229, 26,  15,  53,  90,  68,  65,  70,  103,  //
      213, 236, 248, 3,   250, 233, 47,  70,  88,  99,  94,  77,   //
      51,  28,  0,   249, 2,   31,  57,  66,  80,  109, 86,  71}},
};

TEST(StepPattern, SmallFrames) {
    OnEveryPath([] {
        for (const FrameCase& c : kFrameCases) {
            PreparedPattern pattern(c.width, c.height, 0xA5);
            for (int step = 0; step < c.steps; ++step) {
                StepPattern();
            }
            EXPECT_EQ(c.phase, PatternState.phase) << c.name;
            EXPECT_EQ(c.xOffset, PatternState.xOffset) << c.name;
            EXPECT_EQ(c.yOffset, PatternState.yOffset) << c.name;
            // Neither width leaves padding, so the buffer is exactly the rows.
            EXPECT_EQ(c.rows, pattern.frame) << c.name;
        }
    });
}

// The frame drawn by one step from a given phase, at 12 x 7 with the offsets
// of a first frame.
std::vector<uint8_t> FrameSteppedFrom(int32_t phase) {
    PreparedPattern pattern(12, 7, 0);
    PatternState.phase = phase;
    StepPattern();
    return pattern.frame;
}

struct LowByteCase {
    const char* name;
    int32_t phaseBefore;
    int32_t samePictureBefore;  // a step from here gives the same low byte
};

const LowByteCase kLowByteCases[] = {
    {"phase 297 draws as 41", 296, 40},
    {"phase 1000001 draws as 65", 1000000, 64},
    {"the wrap to 40 draws as 40", 1000001, 39},
};

TEST(StepPattern, OnlyTheLowByteOfThePhaseCounts) {
    OnEveryPath([] {
        for (const LowByteCase& c : kLowByteCases) {
            EXPECT_EQ(FrameSteppedFrom(c.samePictureBefore), FrameSteppedFrom(c.phaseBefore))
                << c.name;
        }
        // The drop at the wrap is visible: the frames of 65 and 40 differ.
        EXPECT_NE(FrameSteppedFrom(1000000), FrameSteppedFrom(1000001));
    });
}

// Draws the same frames twice, into buffers filled with 0x00 and with 0xFF.
// A byte the frame writes comes out the same in both; a byte it leaves keeps
// its fill. Every byte of a row up to the width must be written, every byte
// after it, up to the row stride, left alone.
void ExpectRowsWrittenAndPaddingLeft(int32_t width, int32_t height, int steps) {
    std::vector<std::vector<uint8_t>> fromZero;
    {
        PreparedPattern pattern(width, height, 0x00);
        for (int step = 0; step < steps; ++step) {
            StepPattern();
            fromZero.push_back(pattern.frame);
        }
    }
    PreparedPattern pattern(width, height, 0xFF);
    const int32_t stride = PatternState.rowStride;
    for (int step = 0; step < steps; ++step) {
        StepPattern();
        const std::vector<uint8_t>& zero = fromZero[static_cast<size_t>(step)];
        for (int32_t j = 0; j < height; ++j) {
            for (int32_t i = 0; i < stride; ++i) {
                const size_t at = static_cast<size_t>(j) * static_cast<size_t>(stride) +
                                  static_cast<size_t>(i);
                const bool written = zero[at] == pattern.frame[at];
                if (i < width && !written) {
                    FAIL() << width << " x " << height << ", frame " << step + 1 << ": pixel ("
                           << i << ", " << j << ") was not written";
                }
                if (i >= width && (zero[at] != 0x00 || pattern.frame[at] != 0xFF)) {
                    FAIL() << width << " x " << height << ", frame " << step + 1
                           << ": padding byte " << i << " of row " << j << " was written";
                }
            }
        }
    }
}

TEST(StepPattern, Width150RowsAre152BytesApart) {
    ResetPatternState();
    SetPatternSize(150, 3);
    EXPECT_EQ(152, PatternState.rowStride);
    ResetPatternState();
    OnEveryPath([] { ExpectRowsWrittenAndPaddingLeft(150, 3, 20); });
}

// Widths on both sides of every vector width, over more frames than either
// offset's cycle lasts: also, under the address sanitizer, no read leaves a
// table and no write leaves the buffer.
TEST(StepPattern, SmallSizesWriteOnlyTheirRows) {
    OnEveryPath([] {
        for (int32_t width = 1; width <= 70; ++width) {
            for (int32_t height = 1; height <= 16; ++height) {
                ExpectRowsWrittenAndPaddingLeft(width, height, 6);
                if (::testing::Test::HasFailure()) {
                    return;
                }
            }
        }
    });
}

}  // namespace
