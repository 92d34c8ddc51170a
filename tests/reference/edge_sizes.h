// The frame sizes at the edges of what the engine and the drawing surface
// take, as one table that the native engine tests and the surface tests under
// Wine both run: empty sizes, one pixel, a single row or column of nearly the
// largest width, and the largest square.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "pattern_engine.h"

struct EdgeSizeCase {
    int32_t width;
    int32_t height;
};

const EdgeSizeCase kEdgeSizes[] = {
    {0, 240}, {320, 0}, {0, 0}, {0, 7}, {12, 0}, {1, 1}, {8191, 1}, {1, 8191}, {8192, 8192},
};

// Nothing can be drawn: no frame buffer is made and no table is read.
inline bool IsEmptySize(const EdgeSizeCase& c) {
    return c.width == 0 || c.height == 0;
}

inline std::string SizeName(const EdgeSizeCase& c) {
    return std::to_string(c.width) + " x " + std::to_string(c.height);
}

// How GoogleTest prints a row of a parameterized test.
inline void PrintTo(const EdgeSizeCase& c, std::ostream* out) {
    *out << SizeName(c);
}

// A row's part in the test's name: letters, digits and underscores only.
inline std::string EdgeSizeTestName(const ::testing::TestParamInfo<EdgeSizeCase>& info) {
    return "W" + std::to_string(info.param.width) + "xH" + std::to_string(info.param.height);
}

// The bytes of the frame buffer for the record's size: height rows of
// rowStride bytes.
inline size_t FrameBytes(const PatternRecord& s) {
    return static_cast<size_t>(s.height) * static_cast<size_t>(s.rowStride);
}
