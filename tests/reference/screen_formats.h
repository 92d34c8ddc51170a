// The screen formats the saver writes, each with the reference of its pixels,
// and the ramp in a format made as the surface makes it: each index's ramp
// colour through ScreenValue, then the vector paths' fields fitted to it.
// Header-only and free of library calls, so a program linked without a C
// library can use it too.
#pragma once

#include <cstdint>

#include "ramp_colour.h"
#include "screen_pixels.h"
#include "screen_value.h"

struct ScreenFormatCase {
    const char* name;
    ScreenFormat format;
    ReferenceFormat reference;
};

const ScreenFormatCase kScreenFormats[] = {
    {"32 bits", {32, 0x00FF0000, 0x0000FF00, 0x000000FF}, ReferenceTrueColour},
    {"5-6-5", {16, 0xF800, 0x07E0, 0x001F}, Reference565},
    {"5-5-5", {16, 0x7C00, 0x03E0, 0x001F}, Reference555},
};

inline ScreenRamp ScreenRampIn(const ScreenFormat& format) {
    ScreenRamp ramp = {};
    ramp.bytesPerPixel = format.bitsPerPixel / 8;
    for (int32_t i = 0; i < ScreenRampColours; ++i) {
        const uint32_t rgb = RampRgb(static_cast<uint8_t>(i));
        ramp.values[i] = ScreenValue(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                     static_cast<uint8_t>(rgb), format);
    }
    FitRampFields(ramp, format);
    return ramp;
}
