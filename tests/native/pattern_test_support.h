// Sets the engine up the way the window's creation does, for one test at a
// time, and puts it back afterwards.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pattern_engine.h"

// The frame buffer holds exactly height rows of rowStride bytes, so the
// address sanitizer reports any write past its end, and the tables come from
// BuildSineTables itself, so a read past either table is reported as well.
struct PreparedPattern {
    std::vector<uint8_t> frame;

    PreparedPattern(int32_t width, int32_t height, uint8_t fill) {
        ResetPatternState();
        SetPatternSize(width, height);
        BuildSineTables();
        frame.assign(static_cast<size_t>(PatternState.rowStride) * static_cast<size_t>(height),
                     fill);
        PatternState.pixels = frame.empty() ? nullptr : frame.data();
    }

    ~PreparedPattern() {
        // The program never frees its tables; the tests build hundreds of them.
        std::free(PatternState.xTable);
        std::free(PatternState.yTable);
        ResetPatternState();
    }

    PreparedPattern(const PreparedPattern&) = delete;
    PreparedPattern& operator=(const PreparedPattern&) = delete;

    uint8_t At(int32_t i, int32_t j) const {
        return frame[static_cast<size_t>(j) * static_cast<size_t>(PatternState.rowStride) +
                     static_cast<size_t>(i)];
    }
};
