// Every drawing path of StepPattern against the frame drawn pixel by pixel as
// the formula reads, byte for byte, including the bytes it must leave alone:
// the ends of rows past the width and the memory around the frame. Built
// natively under the sanitizers and for 32-bit Windows, run there under Wine
// as render_path_wine_test (tests/wine/CMakeLists.txt).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cpu_features.h"
#include "frame_difference.h"
#include "frame_render.h"
#include "missing_for_path.h"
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

// Steps the pattern frame after frame, from the counters already set, and
// holds each whole buffer against the plain drawing of the same counters,
// both buffers marked with fill beforehand.
::testing::AssertionResult StepsMatchPlainFrames(const FrameCase& c, uint8_t fill = Untouched) {
    PatternRecord& s = PatternState;
    if (c.rowStride != 0) {
        s.rowStride = c.rowStride;
    }
    const size_t bytes = c.lead + static_cast<size_t>(c.height) * static_cast<size_t>(s.rowStride) + Guard;
    std::vector<uint8_t> actual(bytes, fill);
    std::vector<uint8_t> expected(bytes, fill);
    s.pixels = actual.data() + c.lead;
    for (int f = 1; f <= c.frames; ++f) {
        StepPattern();
        DrawPlainFrame(s, expected.data() + c.lead);
        const std::string difference =
            FirstFrameDifference(actual.data(), expected.data(), bytes, c.lead, s.rowStride);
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

::testing::AssertionResult SizeMatchesPlainFrames(const FrameCase& c, uint8_t fill = Untouched) {
    ResetPatternState();
    SetPatternSize(c.width, c.height);
    BuildSineTables();
    ::testing::AssertionResult result = StepsMatchPlainFrames(c, fill);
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

// A path the CPU can run must be taken, and may be skipped only where the
// CPU lacks what it needs; the skip says what that is.
class RenderPaths : public ::testing::TestWithParam<RenderPath> {
protected:
    void SetUp() override {
        const std::string missing = MissingForPath(GetParam());
        const bool taken = ForceRenderPath(GetParam());
        if (missing.empty()) {
            ASSERT_TRUE(taken) << "the " << PathName(GetParam())
                               << " path was refused, on a CPU whose CPUID and XCR0 allow it";
        } else {
            ASSERT_FALSE(taken) << "the " << PathName(GetParam()) << " path was taken, but " << missing;
            GTEST_SKIP() << "this CPU cannot run the " << PathName(GetParam()) << " path: " << missing;
        }
    }
    void TearDown() override { UseWidestRenderPath(); }
};

// The padding sweep: every width up to a few vectors wide, so each way a row
// can end is met (shorter than one store, whole stores, and stores that
// overlap at the end), in the section's own rows and in longer rows that an
// odd lead misaligns, over more frames than xOffset's cycle lasts at 70
// columns. Each case runs in buffers marked 0x00 and again in buffers marked
// 0xFF, so a byte the frame should write but leaves cannot pass for written
// whatever its value, nor a padding byte the frame writes for left alone.
struct PaddingSweep {
    const char* name;
    int32_t firstWidth;
    int32_t lastWidth;
    int32_t firstHeight;
    int32_t lastHeight;
    int32_t rowsLongerBy;   // rows of width + this many bytes; 0 for the section's stride
    size_t lead;
    int frames;
    int32_t sectionStride;  // the section's stride the case names; 0 where it names none
};

const PaddingSweep kPaddingSweeps[] = {
    {"narrow widths in the section's rows", 1, 70, 1, 16, 0, 0, 10, 0},
    {"narrow widths in rows 1 byte longer, misaligned", 1, 70, 1, 16, 1, 1, 10, 0},
    {"narrow widths in rows 7 bytes longer, misaligned", 1, 70, 1, 16, 7, 1, 10, 0},
    {"150 wide: rows of 152 bytes", 150, 150, 3, 3, 0, 0, 20, 152},
};

const uint8_t kSweepFills[] = {0x00, 0xFF};

TEST_P(RenderPaths, PaddingSweepMatchesPlainFrames) {
    for (const PaddingSweep& sweep : kPaddingSweeps) {
        if (sweep.sectionStride != 0) {
            SetPatternSize(sweep.firstWidth, sweep.firstHeight);
            EXPECT_EQ(sweep.sectionStride, PatternState.rowStride) << sweep.name;
            ResetPatternState();
        }
        // The first failing case of a sweep says enough; the rest would only
        // repeat it.
        bool failed = false;
        for (int32_t width = sweep.firstWidth; width <= sweep.lastWidth && !failed; ++width) {
            for (int32_t height = sweep.firstHeight; height <= sweep.lastHeight && !failed; ++height) {
                const int32_t stride = sweep.rowsLongerBy == 0 ? 0 : width + sweep.rowsLongerBy;
                for (uint8_t fill : kSweepFills) {
                    const ::testing::AssertionResult result =
                        SizeMatchesPlainFrames({width, height, stride, sweep.lead, sweep.frames}, fill);
                    if (!result) {
                        ADD_FAILURE() << sweep.name << ", buffers marked " << static_cast<int>(fill) << ": "
                                      << result.message();
                        failed = true;
                        break;
                    }
                }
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
        PatternState.phase = PatternPhaseWrapLimit;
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
