// Every drawing path of StepPattern against the frame drawn pixel by pixel as
// the formula reads, byte for byte, including the bytes it must leave alone:
// the ends of rows past the width and the memory around the frame. Built
// natively under the sanitizers and for 32-bit Windows, run there under Wine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cpu_features.h"
#include "frame_render.h"
#include "pattern_engine.h"
#include "plain_frame.h"

namespace {

const uint8_t Untouched = 0xA5;
const size_t Guard = 64;

struct FrameCase {
    int32_t width;
    int32_t height;
    int32_t rowStride;  // 0 for the stride of the bitmap section
    size_t lead;        // bytes before the first pixel; an odd lead misaligns every row
    int frames;
};

std::string CaseName(const FrameCase& c) {
    return std::to_string(c.width) + " x " + std::to_string(c.height) + ", stride " +
           std::to_string(PatternState.rowStride) + ", lead " + std::to_string(c.lead);
}

// Where two frame buffers first differ, as a pixel of the frame.
std::string FirstDifference(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected,
                            size_t lead) {
    for (size_t k = 0; k < actual.size(); ++k) {
        if (actual[k] != expected[k]) {
            if (k < lead) {
                return "byte " + std::to_string(lead - k) + " before the frame was written";
            }
            const size_t offset = k - lead;
            const size_t stride = static_cast<size_t>(PatternState.rowStride);
            return "row " + std::to_string(offset / stride) + ", column " + std::to_string(offset % stride) +
                   ": " + std::to_string(actual[k]) + " instead of " + std::to_string(expected[k]);
        }
    }
    return "";
}

// Steps the pattern frame after frame, from the counters already set, and
// holds each whole buffer against the plain drawing of the same counters.
::testing::AssertionResult StepsMatchPlainFrames(const FrameCase& c) {
    PatternRecord& s = PatternState;
    if (c.rowStride != 0) {
        s.rowStride = c.rowStride;
    }
    const size_t bytes = c.lead + static_cast<size_t>(c.height) * static_cast<size_t>(s.rowStride) + Guard;
    std::vector<uint8_t> actual(bytes, Untouched);
    std::vector<uint8_t> expected(bytes, Untouched);
    s.pixels = actual.data() + c.lead;
    for (int f = 1; f <= c.frames; ++f) {
        StepPattern();
        DrawPlainFrame(s, expected.data() + c.lead);
        const std::string difference = FirstDifference(actual, expected, c.lead);
        if (!difference.empty()) {
            s.pixels = nullptr;
            return ::testing::AssertionFailure()
                   << CaseName(c) << ", frame " << f << " (phase " << s.phase << ", xOffset " << s.xOffset
                   << ", yOffset " << s.yOffset << "): " << difference;
        }
    }
    s.pixels = nullptr;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SizeMatchesPlainFrames(const FrameCase& c) {
    ResetPatternState();
    SetPatternSize(c.width, c.height);
    BuildSineTables();
    ::testing::AssertionResult result = StepsMatchPlainFrames(c);
    std::free(PatternState.xTable);
    std::free(PatternState.yTable);
    ResetPatternState();
    return result;
}

const char* PathName(RenderPath path) {
    switch (path) {
    case RenderPathScalar:
        return "Scalar";
    case RenderPathSse2:
        return "Sse2";
    case RenderPathAvx2:
        return "Avx2";
    }
    return "Unknown";
}

class RenderPaths : public ::testing::TestWithParam<RenderPath> {
protected:
    void SetUp() override {
        if (!ForceRenderPath(GetParam())) {
            GTEST_SKIP() << "this CPU cannot run the " << PathName(GetParam()) << " path";
        }
    }
    void TearDown() override { UseWidestRenderPath(); }
};

// Every width up to a few vectors wide, so each way a row can end is met:
// shorter than one store, whole stores, and stores that overlap at the end.
TEST_P(RenderPaths, EveryNarrowWidthMatchesPlainFrames) {
    const int32_t heights[] = {1, 2, 7, 16};
    for (int32_t width = 1; width <= 70; ++width) {
        for (int32_t height : heights) {
            const int32_t strides[] = {0, width + 1, width + 7};
            for (int32_t stride : strides) {
                const size_t lead = stride == 0 ? 0 : 1;
                // Ten frames take xOffset at 70 columns through its whole cycle.
                EXPECT_TRUE(SizeMatchesPlainFrames({width, height, stride, lead, 10}));
            }
        }
    }
}

// Screens and widths where the ramp and the row base wrap past 255, and
// widths that need more than one block of gathered table bytes.
TEST_P(RenderPaths, WideFramesMatchPlainFrames) {
    const FrameCase cases[] = {
        {257, 5, 0, 0, 3},     {300, 260, 0, 0, 3},   {1920, 1080, 0, 0, 3}, {1366, 768, 1369, 3, 2},
        {4095, 3, 0, 0, 2},    {4097, 3, 4101, 1, 2}, {8192, 2, 0, 0, 2},    {8193, 2, 8195, 0, 2},
    };
    for (const FrameCase& c : cases) {
        EXPECT_TRUE(SizeMatchesPlainFrames(c));
    }
}

// The counter's wrap from 1000001 back to 40 drops the low byte from 65 to
// 40 between two frames.
TEST_P(RenderPaths, FramesAcrossThePhaseWrapMatchPlainFrames) {
    const FrameCase cases[] = {{37, 9, 0, 0, 4}, {1920, 1080, 0, 0, 4}};
    for (const FrameCase& c : cases) {
        ResetPatternState();
        SetPatternSize(c.width, c.height);
        BuildSineTables();
        PatternState.phase = PatternLastPhase;
        EXPECT_TRUE(StepsMatchPlainFrames(c));
        // 1000001, 40, 41, 42.
        EXPECT_EQ(PatternFirstPhase + 2, PatternState.phase) << CaseName(c);
        std::free(PatternState.xTable);
        std::free(PatternState.yTable);
        ResetPatternState();
    }
}

// Where the operating system does not save the XMM registers, no vector path
// may run whatever the CPU offers: the frame comes from the scalar path.
TEST(VectorState, UnsavedVectorStateLeavesOnlyTheScalarPath) {
    SetVectorStateSaved(false);
    UseWidestRenderPath();
    EXPECT_EQ(RenderPathScalar, ActiveRenderPath());
    EXPECT_FALSE(RenderPathAvailable(RenderPathSse2));
    EXPECT_FALSE(RenderPathAvailable(RenderPathAvx2));
    EXPECT_FALSE(ForceRenderPath(RenderPathSse2));
    EXPECT_EQ(RenderPathScalar, ActiveRenderPath());
    EXPECT_TRUE(SizeMatchesPlainFrames({1920, 1080, 0, 0, 2}));

    SetVectorStateSaved(true);
    UseWidestRenderPath();
}

INSTANTIATE_TEST_SUITE_P(AllPaths, RenderPaths,
                         ::testing::Values(RenderPathScalar, RenderPathSse2, RenderPathAvx2),
                         [](const ::testing::TestParamInfo<RenderPath>& info) { return PathName(info.param); });

}  // namespace
