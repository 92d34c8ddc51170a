// Frames that cannot be drawn: an empty size, and a table or a frame buffer
// whose allocation failed. Nothing is written and nothing crashes.
#include <gtest/gtest.h>

#include <vector>

#include "pattern_test_support.h"

namespace {

const uint8_t Sentinel = 0xA5;

struct EmptySizeCase {
    const char* name;
    int32_t width;
    int32_t height;
};

const EmptySizeCase kEmptySizeCases[] = {
    {"0 x 0", 0, 0},
    {"width 0", 0, 7},
    {"height 0", 12, 0},
};

TEST(StepPattern, EmptySizeDrawsNothing) {
    for (const EmptySizeCase& c : kEmptySizeCases) {
        ResetPatternState();
        SetPatternSize(c.width, c.height);
        BuildSineTables();
        // A buffer the frame could reach if it drew anything at all.
        std::vector<uint8_t> frame(256, Sentinel);
        PatternState.pixels = frame.data();
        for (int step = 0; step < 3; ++step) {
            StepPattern();
            if (c.width == 0) {
                EXPECT_EQ(0, PatternState.xOffset) << c.name;
            }
            if (c.height == 0) {
                EXPECT_EQ(0, PatternState.yOffset) << c.name;
            }
        }
        EXPECT_EQ(std::vector<uint8_t>(256, Sentinel), frame) << c.name;
        std::free(PatternState.xTable);
        std::free(PatternState.yTable);
        ResetPatternState();
    }
}

// The tables of a 4 x 2 window, as BuildSineTables would leave them.
int32_t XTable4[] = {0, 49, 0, -49, 0, 49, 0, -49};
int32_t YTable2[] = {0, 0, 0, 0};

struct MissingAllocationCase {
    const char* name;
    bool xTable;
    bool yTable;
    bool pixels;
};

const MissingAllocationCase kMissingAllocationCases[] = {
    {"no xTable", false, true, true},
    {"no yTable", true, false, true},
    {"neither table", false, false, true},
    {"no frame buffer", true, true, false},
    {"nothing at all", false, false, false},
};

TEST(StepPattern, FailedAllocationDrawsNothing) {
    for (const MissingAllocationCase& c : kMissingAllocationCases) {
        ResetPatternState();
        SetPatternSize(4, 2);
        std::vector<uint8_t> frame(8, Sentinel);
        PatternState.xTable = c.xTable ? XTable4 : nullptr;
        PatternState.yTable = c.yTable ? YTable2 : nullptr;
        PatternState.pixels = c.pixels ? frame.data() : nullptr;
        StepPattern();
        StepPattern();
        EXPECT_EQ(std::vector<uint8_t>(8, Sentinel), frame) << c.name;
    }
    ResetPatternState();
}

// The same record with nothing missing does draw, so the cases above are
// judged against a frame that would otherwise have been written.
TEST(StepPattern, HandMadeRecordDraws) {
    ResetPatternState();
    SetPatternSize(4, 2);
    std::vector<uint8_t> frame(8, Sentinel);
    PatternState.xTable = XTable4;
    PatternState.yTable = YTable2;
    PatternState.pixels = frame.data();
    StepPattern();
    EXPECT_EQ((std::vector<uint8_t>{0, 210, 2, 118, 3, 211, 1, 119}), frame);
    ResetPatternState();
}

}  // namespace
