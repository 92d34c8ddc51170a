// The engine's two sine tables, sized to the frame. In the shipped saver the
// sine is the x87's, in the control word Windows starts the process with
// (runtime/fpu_sine.cpp); natively it is the C library's.
#include <cmath>
#include <cstdlib>

#include "pattern_engine.h"

namespace {

// The period constant is the decimal 6.28, not 2 pi: the picture depends on
// it, since the second half of yTable then drifts from the first.
const double SinePeriod = 6.28;
const double SineAmplitude = 50.0;

int32_t SineEntry(int32_t k, int32_t size) {
    double angle = static_cast<double>(k) * SinePeriod / static_cast<double>(size);
    return static_cast<int32_t>(std::sin(angle) * SineAmplitude);
}

int32_t* AllocateTable(int32_t size) {
    if (size <= 0) {
        return nullptr;
    }
    return static_cast<int32_t*>(std::malloc(sizeof(int32_t) * 2 * static_cast<size_t>(size)));
}

}  // namespace

void BuildSineTables() {
    PatternRecord& s = PatternState;
    s.xTable = AllocateTable(s.width);
    s.yTable = AllocateTable(s.height);
    if (s.xTable != nullptr) {
        for (int32_t k = 0; k < s.width; ++k) {
            s.xTable[k] = SineEntry(k, s.width);
        }
        for (int32_t k = s.width; k < 2 * s.width; ++k) {
            s.xTable[k] = s.xTable[k - s.width];
        }
    }
    if (s.yTable != nullptr) {
        // Every entry from the formula: the second half is not a copy.
        for (int32_t k = 0; k < 2 * s.height; ++k) {
            s.yTable[k] = SineEntry(k, s.height);
        }
    }
}

void ReleaseSineTables() {
    std::free(PatternState.xTable);
    std::free(PatternState.yTable);
    PatternState.xTable = nullptr;
    PatternState.yTable = nullptr;
}
