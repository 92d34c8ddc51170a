// The engine at the edges of its sizes, and when its memory runs out. Run
// with the address sanitizer: the frame buffer is allocated to exactly
// height rows of rowStride bytes, so a write outside it is reported.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "failing_malloc.h"
#include "pattern_engine.h"

namespace {

const uint8_t Untouched = 0xA5;

struct SizeCase {
    int32_t width;
    int32_t height;
};

const SizeCase kSizes[] = {
    {0, 240}, {320, 0}, {0, 0}, {1, 1}, {8191, 1}, {1, 8191}, {8192, 8192},
};

std::string SizeName(const SizeCase& c) {
    return std::to_string(c.width) + " x " + std::to_string(c.height);
}

void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << SizeName(c);
}

// A frame buffer of exactly the bytes the surface would give, all marked.
// For an empty size it has no bytes at all.
uint8_t* AllocateFrameBuffer(size_t bytes) {
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(bytes == 0 ? 1 : bytes));
    std::memset(buffer, Untouched, bytes == 0 ? 1 : bytes);
    return buffer;
}

size_t FrameBytes() {
    return static_cast<size_t>(PatternState.height) * static_cast<size_t>(PatternState.rowStride);
}

void ExpectTableInRange(const int32_t* table, int32_t size, const std::string& name) {
    ASSERT_NE(nullptr, table) << name;
    int32_t low = 0;
    int32_t high = 0;
    for (int32_t k = 0; k < 2 * size; ++k) {
        low = std::min(low, table[k]);
        high = std::max(high, table[k]);
    }
    EXPECT_GE(low, -49) << name;
    EXPECT_LE(high, 49) << name;
}

// Every pixel of the current frame against the formula, and every byte past
// the width of a row still as it was.
void ExpectFrameMatchesFormula(const std::string& name) {
    const PatternRecord& s = PatternState;
    const uint8_t p = static_cast<uint8_t>(s.phase);
    size_t wrongPixels = 0;
    size_t writtenPadding = 0;
    for (int32_t j = 0; j < s.height; ++j) {
        const uint8_t* row = s.pixels + static_cast<size_t>(j) * static_cast<size_t>(s.rowStride);
        for (int32_t i = 0; i < s.width; ++i) {
            const uint8_t a = static_cast<uint8_t>(p - s.xTable[s.xOffset + i] + j);
            const uint8_t b = static_cast<uint8_t>(s.yTable[s.yOffset + j] + p + i);
            if (row[i] != static_cast<uint8_t>(a ^ b)) {
                ++wrongPixels;
            }
        }
        for (int32_t i = s.width; i < s.rowStride; ++i) {
            if (row[i] != Untouched) {
                ++writtenPadding;
            }
        }
    }
    EXPECT_EQ(0u, wrongPixels) << name;
    EXPECT_EQ(0u, writtenPadding) << name << ": bytes past the width were written";
}

class PatternSizes : public ::testing::TestWithParam<SizeCase> {
protected:
    void SetUp() override { ResetPatternState(); }
    void TearDown() override {
        FailNthMalloc(0);
        std::free(PatternState.xTable);
        std::free(PatternState.yTable);
        std::free(PatternState.pixels);
        ResetPatternState();
    }
};

TEST_P(PatternSizes, DrawsInsideTheBufferOrNotAtAll) {
    const SizeCase c = GetParam();
    const std::string name = SizeName(c);
    SetPatternSize(c.width, c.height);
    BuildSineTables();
    PatternState.pixels = AllocateFrameBuffer(FrameBytes());

    const bool empty = c.width == 0 || c.height == 0;
    if (c.width > 0) {
        ExpectTableInRange(PatternState.xTable, c.width, name + " xTable");
    }
    if (c.height > 0) {
        ExpectTableInRange(PatternState.yTable, c.height, name + " yTable");
    }

    // Enough frames for the offsets to wrap at the small sizes.
    const int frames = c.width * c.height > 1000000 ? 2 : 4;
    for (int f = 0; f < frames; ++f) {
        StepPattern();
        const std::string frame = name + ", frame " + std::to_string(f + 1);
        ASSERT_GE(PatternState.xOffset, 0) << frame;
        ASSERT_GE(PatternState.yOffset, 0) << frame;
        if (empty) {
            EXPECT_EQ(Untouched, PatternState.pixels[0]) << frame << ": drew into an empty frame";
        } else {
            ASSERT_LE(PatternState.xOffset, c.width - 1) << frame;
            ASSERT_LE(PatternState.yOffset, c.height - 1) << frame;
            ExpectFrameMatchesFormula(frame);
        }
    }
    if (c.width == 0) {
        EXPECT_EQ(0, PatternState.xOffset) << name;
    }
    if (c.height == 0) {
        EXPECT_EQ(0, PatternState.yOffset) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(EdgeSizes, PatternSizes, ::testing::ValuesIn(kSizes),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                             return "W" + std::to_string(info.param.width) + "xH" +
                                    std::to_string(info.param.height);
                         });

struct MissingMemoryCase {
    const char* name;
    int failingMalloc;    // which allocation of BuildSineTables fails; 0 for none
    bool withoutBuffer;   // the surface could not give a frame buffer
};

const MissingMemoryCase kMissingMemory[] = {
    {"horizontal table cannot be allocated", 1, false},
    {"vertical table cannot be allocated", 2, false},
    {"no frame buffer", 0, true},
};

TEST(PatternWithoutMemory, DrawsNothingAndKeepsCounting) {
    for (const MissingMemoryCase& c : kMissingMemory) {
        ResetPatternState();
        SetPatternSize(64, 48);
        FailNthMalloc(c.failingMalloc);
        BuildSineTables();
        FailNthMalloc(0);
        if (c.failingMalloc == 1) {
            EXPECT_EQ(nullptr, PatternState.xTable) << c.name;
        }
        if (c.failingMalloc == 2) {
            EXPECT_EQ(nullptr, PatternState.yTable) << c.name;
        }

        std::vector<uint8_t> buffer(FrameBytes(), Untouched);
        PatternState.pixels = c.withoutBuffer ? nullptr : buffer.data();
        StepPattern();
        StepPattern();

        EXPECT_EQ(PatternFirstPhase + 2, PatternState.phase) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(FrameBytes(), Untouched), buffer) << c.name << ": a frame was drawn";

        std::free(PatternState.xTable);
        std::free(PatternState.yTable);
    }
    ResetPatternState();
}

}  // namespace
