// Pixels one at a time, where a path's wide stores would reach past the
// width: the last few of a row, or a row too short for them.
#pragma once

#include <cstdint>

#include "render_paths.h"

inline void DrawPixelsOneByOne(uint8_t* out, const uint8_t* xBytes, int32_t first, int32_t end,
                               uint8_t aBase, uint8_t bBase) {
    for (int32_t i = first; i < end; ++i) {
        out[i] = static_cast<uint8_t>(static_cast<uint8_t>(aBase - xBytes[i]) ^
                                      static_cast<uint8_t>(bBase + i));
    }
}

// Along a row, a = (phase + j) - x[i] and b = (y[j] + phase) + i: the two
// bases are fixed per row, the rest is a byte table and a ramp.
inline uint8_t RowBaseA(const FrameBlock& block, int32_t row) {
    return static_cast<uint8_t>(block.phase + block.firstRow + row);
}

inline uint8_t RowBaseB(const FrameBlock& block, int32_t row) {
    return static_cast<uint8_t>(block.yRow[row] + block.phase);
}
