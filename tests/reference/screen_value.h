// The pixel that a screen of each format the saver writes holds for a
// palette index, as the tests state it: on a 32-bit screen exactly the ramp
// colour; on a 16-bit one what the system's copy of the 8-bit section puts
// there, each channel of the ramp colour cut to its top bits (Wine truncates:
// on 5-5-5, indices 0 to 7 show red and green 0, 8 to 15 show 1). Header-only
// and free of library calls, so a program linked without a C library can use
// it too.
#pragma once

#include <cstdint>

#include "ramp_colour.h"

enum ReferenceFormat {
    ReferenceTrueColour,  // 0x00RRGGBB
    Reference565,         // red 15-11, green 10-5, blue 4-0
    Reference555,         // red 14-10, green 9-5, blue 4-0
};

inline uint32_t ReferenceScreenValue(uint8_t index, ReferenceFormat format) {
    const uint32_t rgb = RampRgb(index);
    const uint32_t red = (rgb >> 16) & 0xFF;
    const uint32_t green = (rgb >> 8) & 0xFF;
    const uint32_t blue = rgb & 0xFF;
    switch (format) {
    case ReferenceTrueColour:
        return rgb;
    case Reference565:
        return ((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3);
    case Reference555:
        return ((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3);
    }
    return 0;
}
