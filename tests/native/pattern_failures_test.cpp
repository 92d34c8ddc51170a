// Frames that cannot be drawn because memory ran out: a sine table whose
// allocation failed, a frame buffer the surface could not give, or several
// at once. Nothing is written, nothing crashes, and the counters go on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "edge_sizes.h"
#include "failing_malloc.h"
#include "frame_difference.h"
#include "pattern_engine.h"
#include "plain_frame.h"

namespace {

const uint8_t Untouched = 0xA5;

struct MissingMemoryCase {
    const char* name;
    bool xTable;  // its allocation succeeds
    bool yTable;
    bool pixels;  // the surface gave a frame buffer
};

const MissingMemoryCase kMissingMemoryCases[] = {
    {"horizontal table cannot be allocated", false, true, true},
    {"vertical table cannot be allocated", true, false, true},
    {"neither table can be allocated", false, false, true},
    {"no frame buffer", true, true, false},
    {"nothing at all", false, false, false},
    // The same record with nothing missing does draw, so the rows above are
    // judged against a frame that would otherwise have been written.
    {"nothing missing: the frame is drawn", true, true, true},
};

// BuildSineTables asks for xTable first, then for yTable.
uint32_t FailingAllocations(const MissingMemoryCase& c) {
    return (c.xTable ? 0u : 1u) | (c.yTable ? 0u : 2u);
}

TEST(StepPattern, MissingMemoryDrawsNothingAndKeepsCounting) {
    for (const MissingMemoryCase& c : kMissingMemoryCases) {
        ResetPatternState();
        SetPatternSize(64, 48);
        // Tables built before stand ready, with nothing reset: a build that
        // cannot allocate must not leave them to be drawn from.
        BuildSineTables();
        int32_t* const earlierX = PatternState.xTable;
        int32_t* const earlierY = PatternState.yTable;
        FailMallocCalls(FailingAllocations(c));
        BuildSineTables();
        FailMallocCalls(0);
        EXPECT_EQ(c.xTable, PatternState.xTable != nullptr) << c.name;
        EXPECT_EQ(c.yTable, PatternState.yTable != nullptr) << c.name;

        const size_t bytes = FrameBytes(PatternState);
        std::vector<uint8_t> buffer(bytes, Untouched);
        std::vector<uint8_t> expected(bytes, Untouched);
        PatternState.pixels = c.pixels ? buffer.data() : nullptr;
        StepPattern();
        StepPattern();

        EXPECT_EQ(PatternFirstPhase + 2, PatternState.phase) << c.name << ": the counters stopped";
        // Without a buffer the engine was given nothing to write to; the
        // sanitizers see it if it writes anyway.
        if (c.pixels) {
            const bool drawn = c.xTable && c.yTable;
            if (drawn) {
                DrawPlainFrame(PatternState, expected.data());
            }
            const std::string difference =
                FirstFrameDifference(buffer.data(), expected.data(), bytes, 0, PatternState.rowStride);
            EXPECT_TRUE(difference.empty()) << c.name << (drawn ? ": not the frame, " : ": a frame was drawn, ")
                                            << difference;
        }

        std::free(PatternState.xTable);
        std::free(PatternState.yTable);
        // The earlier tables, unless a faulty build left them in place.
        if (earlierX != PatternState.xTable) {
            std::free(earlierX);
        }
        if (earlierY != PatternState.yTable) {
            std::free(earlierY);
        }
    }
    ResetPatternState();
}

}  // namespace
