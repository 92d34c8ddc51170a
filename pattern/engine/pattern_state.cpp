// The engine's record: its size, row stride and the counters that move the picture.
#include "pattern_engine.h"
#include "screen_pixels.h"

PatternRecord PatternState = {0, 0, PatternFirstPhase, 0, 0, nullptr, nullptr, nullptr, 0};

void ResetPatternState() {
    PatternState = PatternRecord{0, 0, PatternFirstPhase, 0, 0, nullptr, nullptr, nullptr, 0};
    ClearScreenTarget();
}

int32_t PatternRowStride(int32_t width) {
    if (width <= 0) {
        return 0;
    }
    return (width + 3) & ~3;
}

void SetPatternSize(int32_t width, int32_t height) {
    PatternState.width = width;
    PatternState.height = height;
    PatternState.rowStride = PatternRowStride(width);
}

void AdvancePatternCounters() {
    PatternRecord& s = PatternState;
    if (s.phase > PatternPhaseWrapLimit) {
        s.phase = PatternFirstPhase;
    } else {
        s.phase += 1;
    }
    // Written as "offset > size - k" on purpose: a size below k never moves
    // its offset, and the offset never reaches past size - 1.
    if (s.xOffset > s.width - (PatternXStep + 1)) {
        s.xOffset = 0;
    } else {
        s.xOffset += PatternXStep;
    }
    if (s.yOffset > s.height - (PatternYStep + 1)) {
        s.yOffset = 0;
    } else {
        s.yOffset += PatternYStep;
    }
}

bool PatternCanRender() {
    const PatternRecord& s = PatternState;
    return s.width > 0 && s.height > 0 && s.xTable != nullptr && s.yTable != nullptr &&
           s.pixels != nullptr;
}
