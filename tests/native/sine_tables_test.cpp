// The two sine tables: their values for small sizes, the drift of yTable's
// second half, and for every window size the range of every entry and the
// digest of both tables against the committed reference.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "pattern_test_support.h"
#include "sine_digest.h"

namespace {

std::vector<int32_t> Entries(const int32_t* table, int32_t count) {
    return std::vector<int32_t>(table, table + count);
}

struct SmallTableCase {
    const char* name;
    int32_t width;
    int32_t height;
    std::vector<int32_t> xTable;
    std::vector<int32_t> yTable;
};

const SmallTableCase kSmallTableCases[] = {
    {"width 4, height 2", 4, 2, {0, 49, 0, -49, 0, 49, 0, -49}, {0, 0, 0, 0}},
    {"width 8, height 4",
     8,
     4,
     {0, 35, 49, 35, 0, -35, -49, -35, 0, 35, 49, 35, 0, -35, -49, -35},
     {0, 49, 0, -49, 0, 49, 0, -49}},
    // yTable entry 8 is 38, one below entry 1: 6.28 falls short of a full turn.
    {"width 12, height 7",
     12,
     7,
     {0, 24, 43, 49, 43, 25, 0, -24, -43, -49, -43, -25,
      0, 24, 43, 49, 43, 25, 0, -24, -43, -49, -43, -25},
     {0, 39, 48, 21, -21, -48, -39, 0, 38, 48, 21, -21, -48, -39}},
    {"width 1, height 1", 1, 1, {0, 0}, {0, 0}},
};

TEST(BuildSineTables, SmallSizes) {
    for (const SmallTableCase& c : kSmallTableCases) {
        PreparedPattern pattern(c.width, c.height, 0);
        ASSERT_NE(nullptr, PatternState.xTable) << c.name;
        ASSERT_NE(nullptr, PatternState.yTable) << c.name;
        EXPECT_EQ(c.xTable, Entries(PatternState.xTable, 2 * c.width)) << c.name;
        EXPECT_EQ(c.yTable, Entries(PatternState.yTable, 2 * c.height)) << c.name;
    }
}

TEST(BuildSineTables, Size240YTableDriftsWhileXTableRepeats) {
    PreparedPattern pattern(240, 240, 0);
    int differing = 0;
    for (int32_t k = 0; k < 240; ++k) {
        const int32_t drift = PatternState.yTable[240 + k] - PatternState.yTable[k];
        EXPECT_LE(-1, drift) << "yTable entry " << 240 + k;
        EXPECT_GE(1, drift) << "yTable entry " << 240 + k;
        if (drift != 0) {
            ++differing;
        }
        EXPECT_EQ(PatternState.xTable[k], PatternState.xTable[240 + k]) << "xTable entry " << 240 + k;
    }
    EXPECT_EQ(19, differing);
}

// The first entry of the current tables outside -49..49, or of xTable's
// second half that does not repeat its first; empty when there is none.
std::string FirstFaultOfTables(int32_t size) {
    if (PatternState.xTable == nullptr || PatternState.yTable == nullptr) {
        return "a table is missing";
    }
    for (int32_t k = 0; k < 2 * size; ++k) {
        const int32_t x = PatternState.xTable[k];
        const int32_t y = PatternState.yTable[k];
        if (x < -49 || x > 49 || y < -49 || y > 49) {
            return "entry " + std::to_string(k) + ": xTable " + std::to_string(x) + ", yTable " +
                   std::to_string(y);
        }
    }
    for (int32_t k = 0; k < size; ++k) {
        if (PatternState.xTable[size + k] != PatternState.xTable[k]) {
            return "xTable entry " + std::to_string(size + k) + " is not a copy of entry " +
                   std::to_string(k);
        }
    }
    return "";
}

// One pass over every size, both tables at once (the width and the height
// take the same size): each entry in range, xTable's second half a copy, and
// the pair's digest the committed one, which the Windows build without a C
// runtime is held against, so that reference stays the native engine's own.
// No frame buffer, which at these sizes would cost far more than the tables.
TEST(BuildSineTables, EverySizeLiesWithin49AndMatchesTheReferenceDigests) {
    std::ifstream reference(QUILLMOOR_SINE_DIGESTS);
    ASSERT_TRUE(reference.is_open()) << QUILLMOOR_SINE_DIGESTS;
    int32_t faults = 0;
    int32_t mismatches = 0;
    for (int32_t size = 1; size <= LargestDigestedSize; ++size) {
        int32_t listedSize = 0;
        std::string listedDigest;
        ASSERT_TRUE(reference >> listedSize >> listedDigest) << "size " << size;
        ASSERT_EQ(size, listedSize);
        ResetPatternState();
        SetPatternSize(size, size);
        BuildSineTables();
        const std::string fault = FirstFaultOfTables(size);
        const uint32_t digest = fault.empty() ? SineTablesDigest(PatternState) : 0;
        std::free(PatternState.xTable);
        std::free(PatternState.yTable);
        if (!fault.empty() && ++faults <= 5) {
            ADD_FAILURE() << "size " << size << ": " << fault;
        }
        if (fault.empty() && std::stoul(listedDigest, nullptr, 16) != digest && ++mismatches <= 5) {
            ADD_FAILURE() << "size " << size << ": digest " << std::hex << digest << ", reference "
                          << listedDigest;
        }
    }
    ResetPatternState();
    EXPECT_EQ(0, faults);
    EXPECT_EQ(0, mismatches);
}

}  // namespace
