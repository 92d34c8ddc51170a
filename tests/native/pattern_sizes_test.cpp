// The engine at the edges of its sizes. Run with the address sanitizer: the
// frame buffer is allocated to exactly height rows of rowStride bytes, so a
// write outside it is reported.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "edge_sizes.h"
#include "frame_difference.h"
#include "pattern_engine.h"
#include "plain_frame.h"

namespace {

const uint8_t Untouched = 0xA5;

// A frame buffer of exactly the bytes the surface would give, all marked.
// For an empty size it has no bytes of the frame at all, only the one marked
// byte a stray write would reach first.
uint8_t* AllocateFrameBuffer(size_t bytes) {
    const size_t allocated = bytes == 0 ? 1 : bytes;
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(allocated));
    if (buffer != nullptr) {
        std::memset(buffer, Untouched, allocated);
    }
    return buffer;
}

class PatternSizes : public ::testing::TestWithParam<EdgeSizeCase> {
protected:
    void SetUp() override { ResetPatternState(); }
    void TearDown() override {
        std::free(PatternState.xTable);
        std::free(PatternState.yTable);
        std::free(PatternState.pixels);
        ResetPatternState();
    }
};

// Every frame against the frame drawn pixel by pixel into a buffer marked the
// same way, so the bytes past the width of each row must still be marked too.
TEST_P(PatternSizes, DrawsInsideTheBufferOrNotAtAll) {
    const EdgeSizeCase c = GetParam();
    const std::string name = SizeName(c);
    SetPatternSize(c.width, c.height);
    BuildSineTables();
    const size_t bytes = FrameBytes(PatternState);
    PatternState.pixels = AllocateFrameBuffer(bytes);
    ASSERT_NE(nullptr, PatternState.pixels) << name;
    std::vector<uint8_t> expected(bytes, Untouched);

    // Enough frames for the offsets to wrap at the small sizes. The tables'
    // range and the offsets' bounds at every size are the tables' and the
    // counters' own tests.
    const int frames = c.width * c.height > 1000000 ? 2 : 4;
    for (int f = 0; f < frames; ++f) {
        StepPattern();
        const std::string frame = name + ", frame " + std::to_string(f + 1);
        if (IsEmptySize(c)) {
            EXPECT_EQ(Untouched, PatternState.pixels[0]) << frame << ": drew into an empty frame";
            continue;
        }
        DrawPlainFrame(PatternState, expected.data());
        const std::string difference =
            FirstFrameDifference(PatternState.pixels, expected.data(), bytes, 0, PatternState.rowStride);
        EXPECT_TRUE(difference.empty()) << frame << ": " << difference;
    }
}

INSTANTIATE_TEST_SUITE_P(EdgeSizes, PatternSizes, ::testing::ValuesIn(kEdgeSizes),
                         EdgeSizeTestName);

}  // namespace
