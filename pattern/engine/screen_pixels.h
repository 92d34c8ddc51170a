// Turning the engine's palette indices into pixels of the screen's own format,
// so that copying a frame to a true-colour screen needs no conversion by the
// system. Platform-free: the surface asks the system for the format and
// builds the ramp from its colour table; this side only turns indices into
// values, a row at a time, on the widest path the drawing uses, and holds the
// screen target that StepPattern draws into.
#pragma once

#include <cstdint>

#include "convert_paths.h"

// A screen format: 8 bits a pixel means palette indices (no conversion);
// 16 and 32 mean a value per pixel whose channels sit under these masks.
struct ScreenFormat {
    int32_t bitsPerPixel;
    uint32_t redMask;
    uint32_t greenMask;
    uint32_t blueMask;
};

// A colour's pixel on the screen: each 8-bit channel keeps its top bits, as
// many as its mask has, as the system's copy of an 8-bit section to such a
// screen keeps them.
uint32_t ScreenValue(uint8_t red, uint8_t green, uint8_t blue, const ScreenFormat& format);

// Finds whether the vector paths' formula gives ramp.values for this format,
// and with which fields. Call after filling bytesPerPixel and values.
void FitRampFields(ScreenRamp& ramp, const ScreenFormat& format);

// rows rows of count indices, indexStride bytes apart, into rows of as many
// pixels, outRowStride bytes apart, on the path the drawing uses.
void ConvertRows(const uint8_t* indices, int32_t indexStride, int32_t rows, int32_t count, uint8_t* out,
                 int32_t outRowStride, const ScreenRamp& ramp);

// The frame in PatternState.pixels the same way.
void ConvertPatternFrame(uint8_t* out, int32_t outRowStride, const ScreenRamp& ramp);

// Where StepPattern writes each frame in the screen's format, set by the
// surface on a true-colour screen. StepPattern then draws the frame's indices
// a band of rows at a time into a buffer that stays in the cache, and turns
// each band into the target's pixels before it draws the next, so that the
// wide pixels are written once and the indices never go to memory; the
// frame buffer in PatternState.pixels is left as it was.
struct ScreenTargetRecord {
    const uint8_t* frame;  // the frame buffer it was set beside; with any other, StepPattern leaves it alone
    uint8_t* pixels;       // null: no target
    int32_t rowStride;
    const ScreenRamp* ramp;
    bool current;  // the pixels hold the frame StepPattern drew last, which the frame buffer does not
};

extern ScreenTargetRecord ScreenTarget;

// The target, for the frame buffer now in PatternState.pixels.
void SetScreenTarget(uint8_t* pixels, int32_t rowStride, const ScreenRamp& ramp);

// No target: StepPattern writes its frames into the frame buffer.
void ClearScreenTarget();

// True when StepPattern writes its frames into the target.
bool ScreenTargetInUse();

