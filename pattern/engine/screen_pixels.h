// Turning the engine's palette indices into pixels of the screen's own format,
// so that copying a frame to a true-colour screen needs no conversion by the
// system. Platform-free: the surface asks the system for the format and
// builds the ramp from its colour table; this side only turns indices into
// values, a row at a time, on the widest path the drawing uses.
#pragma once

#include <cstdint>

const int32_t ScreenRampColours = 256;

// A screen format: 8 bits a pixel means palette indices (no conversion);
// 16 and 32 mean a value per pixel whose channels sit under these masks.
struct ScreenFormat {
    int32_t bitsPerPixel;
    uint32_t redMask;
    uint32_t greenMask;
    uint32_t blueMask;
};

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

// A colour's pixel on the screen: each 8-bit channel keeps its top bits, as
// many as its mask has, as the system's copy of an 8-bit section to such a
// screen keeps them.
uint32_t ScreenValue(uint8_t red, uint8_t green, uint8_t blue, const ScreenFormat& format);

// Finds whether the vector paths' formula gives ramp.values for this format,
// and with which fields. Call after filling bytesPerPixel and values.
void FitRampFields(ScreenRamp& ramp, const ScreenFormat& format);

// One row of count indices into count pixels at out, on each path. The
// vector ones need ramp.fieldsFit.
void ConvertRowScalar(const uint8_t* indices, int32_t count, uint8_t* out, const ScreenRamp& ramp);
void ConvertRowSse2(const uint8_t* indices, int32_t count, uint8_t* out, const ScreenRamp& ramp);
void ConvertRowAvx2(const uint8_t* indices, int32_t count, uint8_t* out, const ScreenRamp& ramp);

// The frame in PatternState.pixels into rows of as many pixels, outRowStride
// bytes apart, on the path the drawing uses.
void ConvertPatternFrame(uint8_t* out, int32_t outRowStride, const ScreenRamp& ramp);
