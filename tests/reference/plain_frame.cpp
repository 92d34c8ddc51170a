// The frame drawn pixel by pixel, one loop over every pixel and nothing else:
// what the tests hold every drawing path against.
#include "plain_frame.h"

#include <cstddef>

void DrawPlainFrame(const PatternRecord& s, uint8_t* pixels) {
    const int32_t p = static_cast<uint8_t>(s.phase);
    for (int32_t j = 0; j < s.height; ++j) {
        for (int32_t i = 0; i < s.width; ++i) {
            const int32_t a = (p - s.xTable[s.xOffset + i] + j) & 0xFF;
            const int32_t b = (s.yTable[s.yOffset + j] + p + i) & 0xFF;
            pixels[static_cast<size_t>(j) * static_cast<size_t>(s.rowStride) + static_cast<size_t>(i)] =
                static_cast<uint8_t>(a ^ b);
        }
    }
}

void StepPlainPattern() {
    AdvancePatternCounters();
    if (!PatternCanRender()) {
        return;
    }
    DrawPlainFrame(PatternState, PatternState.pixels);
}
