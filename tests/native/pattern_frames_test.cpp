// Whole frames: their bytes for small sizes, and the part the phase's low
// byte plays. Which bytes of the buffer a frame writes is render_path_test's
// padding sweep.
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

}  // namespace
