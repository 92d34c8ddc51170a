/*
 * Advances the counters, then fills the frame row by row, each pixel the xor of a sine-shifted
 * byte and a ramp along the row.
 */
#include <cstddef>

#include "pattern_engine.h"

void StepPattern() {
    AdvancePatternCounters();
    if (!PatternCanRender()) {
        return;
    }
    const PatternRecord& s = PatternState;
    const uint8_t p = static_cast<uint8_t>(s.phase);
    const int32_t* xRow = s.xTable + s.xOffset;
    for (int32_t j = 0; j < s.height; ++j) {
        uint8_t* out = s.pixels + static_cast<size_t>(j) * static_cast<size_t>(s.rowStride);
        const uint8_t aBase = static_cast<uint8_t>(p + j);
        const uint8_t bBase = static_cast<uint8_t>(s.yTable[s.yOffset + j] + p);
        for (int32_t i = 0; i < s.width; ++i) {
            // Kept modulo 256, so a difference below zero wraps: aBase 10 less entry 50 gives 216.
            const uint8_t a = static_cast<uint8_t>(aBase - xRow[i]);
            const uint8_t b = static_cast<uint8_t>(bBase + i);
            out[i] = static_cast<uint8_t>(a ^ b);
        }
    }
}
