// The conversion paths of a row of palette indices into pixels of the
// screen's format, one file each: convert_scalar.cpp, convert_sse2.cpp and
// convert_avx2.cpp. The pixels are the same on every path; the vector ones
// compute them from the ramp's fields instead of looking each one up.
#pragma once

#include <cstdint>

const int32_t ScreenRampColours = 256;

// The ramp in a screen's format: values[i] is index i's pixel. The vector
// paths compute the same values as ((i & keepRed) << shiftRed) |
// ((i & keepGreen) << shiftGreen) | fixed, used only where that formula was
// found equal to the table for all 256 indices (fieldsFit); everywhere else
// the scalar path looks each value up.
struct ScreenRamp {
    int32_t bytesPerPixel;
    uint32_t values[ScreenRampColours];
    bool fieldsFit;
    uint32_t keepRed;
    uint32_t shiftRed;
    uint32_t keepGreen;
    uint32_t shiftGreen;
    uint32_t fixed;
};

// A value of the formula repeated in each 16-bit half of a 32-bit lane, where
// pixels are 16 bits, so that the vector paths fill both with one constant.
inline uint32_t RampLanes(const ScreenRamp& ramp, uint32_t value) {
    return ramp.bytesPerPixel == 2 ? value * 0x10001u : value;
}

// One row of count indices into count pixels at out. The vector ones need
// ramp.fieldsFit.
void ConvertRowScalar(const uint8_t* indices, int32_t count, uint8_t* out, const ScreenRamp& ramp);
void ConvertRowSse2(const uint8_t* indices, int32_t count, uint8_t* out, const ScreenRamp& ramp);
void ConvertRowAvx2(const uint8_t* indices, int32_t count, uint8_t* out, const ScreenRamp& ramp);
