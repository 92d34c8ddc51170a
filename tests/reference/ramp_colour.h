// Quillmoor's colour ramp as the tests state it, once for every test program
// that judges colours: palette index i shows as red i, green i, blue 100,
// from dark blue (0, 0, 100) at index 0 to pale yellow (255, 255, 100) at 255.
#pragma once

#include <cstdint>

const uint32_t RampBlue = 100;

// The colour that palette index i stands for, as 0x00RRGGBB.
inline uint32_t RampRgb(uint8_t index) {
    return (static_cast<uint32_t>(index) << 16) | (static_cast<uint32_t>(index) << 8) | RampBlue;
}
