// Palette indices turned into the screen's format, on every path, against the
// pixel each format must hold (tests/reference/screen_value.h), for every
// index and every way a row can end, with the bytes around each row left
// alone. Built natively under the sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frame_render.h"
#include "missing_for_path.h"
#include "pattern_engine.h"
#include "pattern_test_support.h"
#include "plain_frame.h"
#include "render_path_name.h"
#include "screen_formats.h"
#include "screen_pixels.h"
#include "screen_value.h"

namespace {

const uint8_t Untouched = 0xA5;
const size_t Guard = 64;

uint32_t PixelAt(const uint8_t* out, int32_t bytesPerPixel, int32_t i) {
    if (bytesPerPixel == 2) {
        uint16_t pixel;
        std::memcpy(&pixel, out + 2 * i, sizeof pixel);
        return pixel;
    }
    uint32_t pixel;
    std::memcpy(&pixel, out + 4 * i, sizeof pixel);
    return pixel;
}

// Indices that run through all 256 values in an order no lane layout lines
// up with.
uint8_t IndexAt(int32_t i) {
    return static_cast<uint8_t>(i * 37 + 11);
}

TEST(ScreenPixels, EachFormatsRampIsTheReferencesAndFitsTheVectorPaths) {
    for (const ScreenFormatCase& c : kScreenFormats) {
        const ScreenRamp ramp = ScreenRampIn(c.format);
        for (int i = 0; i < ScreenRampColours; ++i) {
            ASSERT_EQ(ReferenceScreenValue(static_cast<uint8_t>(i), c.reference), ramp.values[i])
                << c.name << ", index " << i;
        }
        // Otherwise the saver would convert every frame on the scalar path.
        EXPECT_TRUE(ramp.fieldsFit) << c.name;
    }
}

// A path the CPU can run must be taken, and may be skipped only where the
// CPU lacks what it needs; the skip says what that is.
class ConvertPaths : public ::testing::TestWithParam<RenderPath> {
protected:
    void SetUp() override {
        const std::string missing = MissingForPath(GetParam());
        const bool taken = ForceRenderPath(GetParam());
        if (missing.empty()) {
            ASSERT_TRUE(taken) << "the " << RenderPathName(GetParam()) << " path was refused";
        } else {
            ASSERT_FALSE(taken) << "the " << RenderPathName(GetParam()) << " path was taken, but " << missing;
            GTEST_SKIP() << "this CPU cannot run the " << RenderPathName(GetParam()) << " path: " << missing;
        }
    }
    void TearDown() override {
        UseWidestRenderPath();
        ResetPatternState();
    }
};

void ConvertRowOn(RenderPath path, const uint8_t* indices, int32_t count, uint8_t* out, const ScreenRamp& ramp) {
    switch (path) {
    case RenderPathScalar:
        ConvertRowScalar(indices, count, out, ramp);
        return;
    case RenderPathSse2:
        ConvertRowSse2(indices, count, out, ramp);
        return;
    case RenderPathAvx2:
        ConvertRowAvx2(indices, count, out, ramp);
        return;
    }
}

// Every count up to a few vectors wide, and longer rows, each from an odd
// lead too, so that loads are misaligned and stores off the vectors' own
// alignment (a section's rows always start on a whole pixel): every pixel the
// reference's, and not one byte written before or after the row.
TEST_P(ConvertPaths, RowsOfEveryLengthHoldTheReferencesPixels) {
    std::vector<int32_t> counts;
    for (int32_t n = 0; n <= 80; ++n) {
        counts.push_back(n);
    }
    counts.push_back(255);
    counts.push_back(256);
    counts.push_back(1921);
    for (const ScreenFormatCase& c : kScreenFormats) {
        const ScreenRamp ramp = ScreenRampIn(c.format);
        for (int32_t count : counts) {
            for (size_t lead : {size_t{0}, size_t{1}, size_t{3}}) {
                std::vector<uint8_t> indices(lead + static_cast<size_t>(count) + Guard);
                for (int32_t i = 0; i < count; ++i) {
                    indices[lead + static_cast<size_t>(i)] = IndexAt(i);
                }
                const size_t rowBytes = static_cast<size_t>(count) * static_cast<size_t>(ramp.bytesPerPixel);
                const size_t outLead = lead * static_cast<size_t>(ramp.bytesPerPixel);
                std::vector<uint8_t> out(outLead + rowBytes + Guard, Untouched);
                ConvertRowOn(GetParam(), indices.data() + lead, count, out.data() + outLead, ramp);
                for (int32_t i = 0; i < count; ++i) {
                    const uint32_t expected = ReferenceScreenValue(IndexAt(i), c.reference);
                    ASSERT_EQ(expected, PixelAt(out.data() + outLead, ramp.bytesPerPixel, i))
                        << c.name << ", " << count << " pixels from lead " << lead << ": pixel " << i
                        << ", index " << int{IndexAt(i)};
                }
                for (size_t k = 0; k < out.size(); ++k) {
                    if (k < outLead || k >= outLead + rowBytes) {
                        ASSERT_EQ(Untouched, out[k]) << c.name << ", " << count << " pixels from lead " << lead
                                                     << ": byte " << k << " outside the row was written";
                    }
                }
            }
        }
    }
}

// The engine's frame through ConvertPatternFrame, on the path the drawing is
// forced to: rows of the frame's width, each at its own stride, the padding
// at the end of each row left alone.
TEST_P(ConvertPaths, FrameGoesRowByRowIntoTheSectionsStride) {
    const int32_t width = 37;
    const int32_t height = 5;
    for (const ScreenFormatCase& c : kScreenFormats) {
        const ScreenRamp ramp = ScreenRampIn(c.format);
        ResetPatternState();
        SetPatternSize(width, height);
        std::vector<uint8_t> frame(static_cast<size_t>(PatternState.rowStride) * height, 0);
        for (int32_t j = 0; j < height; ++j) {
            for (int32_t i = 0; i < width; ++i) {
                frame[static_cast<size_t>(j * PatternState.rowStride + i)] = IndexAt(i + 3 * j);
            }
        }
        PatternState.pixels = frame.data();
        const int32_t outStride = width * ramp.bytesPerPixel + 12;
        std::vector<uint8_t> out(static_cast<size_t>(outStride) * height, Untouched);
        ConvertPatternFrame(out.data(), outStride, ramp);
        for (int32_t j = 0; j < height; ++j) {
            const uint8_t* row = out.data() + static_cast<size_t>(j * outStride);
            for (int32_t i = 0; i < width; ++i) {
                ASSERT_EQ(ReferenceScreenValue(IndexAt(i + 3 * j), c.reference), PixelAt(row, ramp.bytesPerPixel, i))
                    << c.name << ": pixel " << i << "," << j;
            }
            for (int32_t k = width * ramp.bytesPerPixel; k < outStride; ++k) {
                ASSERT_EQ(Untouched, row[k]) << c.name << ": row " << j << ", padding byte " << k << " was written";
            }
        }
        PatternState.pixels = nullptr;
    }
}

// The engine's frames at widths that are no multiple of a vector, of four
// pixels or of the block of columns the drawing gathers (4096), through the
// ramp into each format on each path, both ways the saver makes them: the
// frame buffer converted after the step, and the step drawing band by band
// into a screen target. Every pixel is the reference's for the index of the
// frame drawn pixel by pixel (tests/reference/plain_frame.cpp), in rows of a
// section's stride, whose padding and the bytes after the last row stay as
// they were; drawn into the target, the frame buffer stays as it was too.
TEST_P(ConvertPaths, FramesAtOddWidthsHoldTheReferencesPixels) {
    const int32_t kWidths[] = {1, 15, 17, 1366, 4097};
    const int32_t height = 3;
    for (const bool onScreen : {false, true}) {
        const char* way = onScreen ? "drawn into the screen target" : "converted after the step";
        for (const ScreenFormatCase& c : kScreenFormats) {
            const ScreenRamp ramp = ScreenRampIn(c.format);
            for (int32_t width : kWidths) {
                PreparedPattern pattern(width, height, Untouched);
                const int32_t outStride = (width * ramp.bytesPerPixel + 3) & ~3;
                const int32_t rowBytes = width * ramp.bytesPerPixel;
                std::vector<uint8_t> expected(pattern.frame.size());
                std::vector<uint8_t> out(static_cast<size_t>(outStride) * height + Guard);
                if (onScreen) {
                    SetScreenTarget(out.data(), outStride, ramp);
                }
                for (int frame = 1; frame <= 2; ++frame) {
                    std::fill(out.begin(), out.end(), Untouched);
                    StepPattern();
                    DrawPlainFrame(PatternState, expected.data());
                    if (!onScreen) {
                        ConvertPatternFrame(out.data(), outStride, ramp);
                    } else {
                        ASSERT_EQ(std::vector<uint8_t>(pattern.frame.size(), Untouched), pattern.frame)
                            << c.name << ", width " << width << ": the frame buffer was written";
                    }
                    for (int32_t j = 0; j < height; ++j) {
                        const uint8_t* row = out.data() + static_cast<size_t>(j) * static_cast<size_t>(outStride);
                        for (int32_t i = 0; i < width; ++i) {
                            const uint8_t index = expected[static_cast<size_t>(j * PatternState.rowStride + i)];
                            ASSERT_EQ(ReferenceScreenValue(index, c.reference), PixelAt(row, ramp.bytesPerPixel, i))
                                << way << ", " << c.name << ", width " << width << ", frame " << frame
                                << ": pixel " << i << "," << j << ", index " << int{index};
                        }
                        const int32_t rowEnd = j + 1 < height ? outStride : outStride + static_cast<int32_t>(Guard);
                        for (int32_t k = rowBytes; k < rowEnd; ++k) {
                            ASSERT_EQ(Untouched, row[k]) << way << ", " << c.name << ", width " << width << ", frame "
                                                         << frame << ": row " << j << ", byte " << k
                                                         << " past its pixels was written";
                        }
                    }
                }
            }
        }
    }
}

// A frame taller than a band (bands of 8 KB of indices: 2 rows of 4096
// columns, 6 of 1366) and wider than a block, drawn into a screen target on
// each path: every band lands on its own rows, and the frame's counters move
// as in the frame buffer.
TEST_P(ConvertPaths, ScreenTargetTakesEveryBandOfATallFrame) {
    for (const int32_t width : {1366, 4097}) {
        const int32_t height = 13;
        const ScreenFormatCase& c = kScreenFormats[0];
        const ScreenRamp ramp = ScreenRampIn(c.format);
        PreparedPattern pattern(width, height, 0);
        const int32_t outStride = width * 4;
        std::vector<uint8_t> out(static_cast<size_t>(outStride) * height);
        std::vector<uint8_t> expected(pattern.frame.size());
        SetScreenTarget(out.data(), outStride, ramp);
        for (int frame = 1; frame <= 3; ++frame) {
            StepPattern();
            DrawPlainFrame(PatternState, expected.data());
            for (int32_t j = 0; j < height; ++j) {
                for (int32_t i = 0; i < width; ++i) {
                    const uint8_t index = expected[static_cast<size_t>(j * PatternState.rowStride + i)];
                    ASSERT_EQ(ReferenceScreenValue(index, c.reference),
                              PixelAt(out.data() + static_cast<size_t>(j) * static_cast<size_t>(outStride), 4, i))
                        << "width " << width << ", frame " << frame << ": pixel " << i << "," << j;
                }
            }
        }
    }
}

// A ramp the vector paths' formula cannot give (one value changed, as a
// different ramp would) is converted by lookup on every path, value for value.
TEST_P(ConvertPaths, RampTheFormulaCannotGiveIsLookedUp) {
    for (const ScreenFormatCase& c : kScreenFormats) {
        ScreenRamp ramp = ScreenRampIn(c.format);
        ramp.values[200] ^= 1;
        FitRampFields(ramp, c.format);
        EXPECT_FALSE(ramp.fieldsFit) << c.name;
        ResetPatternState();
        SetPatternSize(256, 1);
        std::vector<uint8_t> frame(static_cast<size_t>(PatternState.rowStride));
        for (int i = 0; i < 256; ++i) {
            frame[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        }
        PatternState.pixels = frame.data();
        std::vector<uint8_t> out(256u * static_cast<size_t>(ramp.bytesPerPixel));
        ConvertPatternFrame(out.data(), static_cast<int32_t>(out.size()), ramp);
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(ramp.values[i], PixelAt(out.data(), ramp.bytesPerPixel, i)) << c.name << ", index " << i;
        }
        PatternState.pixels = nullptr;
    }
}

std::string PathTestName(const ::testing::TestParamInfo<RenderPath>& info) {
    return RenderPathName(info.param);
}

INSTANTIATE_TEST_SUITE_P(Paths, ConvertPaths,
                         ::testing::Values(RenderPathScalar, RenderPathSse2, RenderPathAvx2), PathTestName);

}  // namespace
