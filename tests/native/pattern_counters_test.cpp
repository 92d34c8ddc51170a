// The three counters: the phase and its wrap, the offset sequences for small
// sizes, and the bounds that keep every table index inside its table.
#include <gtest/gtest.h>

#include <vector>

#include "pattern_test_support.h"

namespace {

const int32_t AsTheProcessStarts = -1;

struct PhaseCase {
    const char* name;
    int32_t startPhase;  // or the phase the record starts with
    std::vector<int32_t> phases;  // after each of the first steps
};

const PhaseCase kPhaseCases[] = {
    {"counts from 41", AsTheProcessStarts, {41, 42, 43, 44, 45}},
    {"wraps to 40 after 1000001", 999999, {1000000, 1000001, 40, 41}},
};

TEST(PatternCounters, PhaseSequences) {
    for (const PhaseCase& c : kPhaseCases) {
        PreparedPattern pattern(4, 2, 0);
        if (c.startPhase != AsTheProcessStarts) {
            PatternState.phase = c.startPhase;
        }
        std::vector<int32_t> phases;
        for (size_t step = 0; step < c.phases.size(); ++step) {
            StepPattern();
            phases.push_back(PatternState.phase);
        }
        EXPECT_EQ(c.phases, phases) << c.name;
    }
}

struct OffsetCase {
    const char* name;
    int32_t width;
    int32_t height;
    std::vector<int32_t> xOffsets;  // after each of the first steps
    std::vector<int32_t> yOffsets;
};

const OffsetCase kOffsetCases[] = {
    {"no width keeps xOffset at 0", 0, 7, {0, 0, 0, 0, 0, 0, 0}, {5, 0, 5, 0, 5, 0, 5}},
    {"no height keeps yOffset at 0", 12, 0, {9, 0, 9, 0, 9, 0, 9}, {0, 0, 0, 0, 0, 0, 0}},
    {"width 1, height 1", 1, 1, {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}},
    {"width 9, height 5", 9, 5, {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}},
    {"width 10, height 6", 10, 6, {9, 0, 9, 0, 9, 0, 9}, {5, 0, 5, 0, 5, 0, 5}},
    {"width 16, height 8", 16, 8, {9, 0, 9, 0, 9, 0, 9}, {5, 0, 5, 0, 5, 0, 5}},
    {"width 20, height 16", 20, 16, {9, 18, 0, 9, 18, 0, 9}, {5, 10, 15, 0, 5, 10, 15}},
    {"width 12, height 7", 12, 7, {9, 0, 9, 0, 9, 0, 9}, {5, 0, 5, 0, 5, 0, 5}},
    {"offsets reach size - 1 at width 37, height 21",
     37,
     21,
     {9, 18, 27, 36, 0, 9, 18},
     {5, 10, 15, 20, 0, 5, 10}},
};

TEST(PatternCounters, OffsetSequences) {
    for (const OffsetCase& c : kOffsetCases) {
        PreparedPattern pattern(c.width, c.height, 0);
        std::vector<int32_t> xOffsets;
        std::vector<int32_t> yOffsets;
        for (size_t step = 0; step < c.xOffsets.size(); ++step) {
            StepPattern();
            xOffsets.push_back(PatternState.xOffset);
            yOffsets.push_back(PatternState.yOffset);
        }
        EXPECT_EQ(c.xOffsets, xOffsets) << c.name;
        EXPECT_EQ(c.yOffsets, yOffsets) << c.name;
    }
}

// A frame reads xTable from xOffset to xOffset + width - 1 and yTable from
// yOffset to yOffset + height - 1; both tables hold two periods, so the
// offsets must stay below the size. The width and the height take the same
// size, and the steps are enough for the slower offset to come back to 0.
TEST(PatternCounters, OffsetsStayInsideTheirTablesForEverySize) {
    const int32_t largest = 8192;
    for (int32_t size = 1; size <= largest; ++size) {
        ResetPatternState();
        SetPatternSize(size, size);
        const int32_t steps = size / PatternYStep + 3;
        bool xReturned = false;
        bool yReturned = false;
        for (int32_t step = 0; step < steps; ++step) {
            AdvancePatternCounters();
            const int32_t x = PatternState.xOffset;
            const int32_t y = PatternState.yOffset;
            if (x < 0 || x > size - 1 || y < 0 || y > size - 1) {
                FAIL() << "size " << size << " step " << step << ": xOffset " << x << ", yOffset "
                       << y;
            }
            xReturned = xReturned || (step > 0 && x == 0);
            yReturned = yReturned || (step > 0 && y == 0);
        }
        if (!xReturned || !yReturned) {
            FAIL() << "size " << size << ": an offset did not come back to 0 in " << steps
                   << " steps";
        }
    }
    ResetPatternState();
}

}  // namespace
