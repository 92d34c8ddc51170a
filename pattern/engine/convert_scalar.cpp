// Indices into screen pixels by looking each one up in the ramp: any x86 from
// the 80386, and any format.
#include "convert_paths.h"

void ConvertRowScalar(const uint8_t* indices, int32_t count, uint8_t* out, const ScreenRamp& ramp) {
    if (ramp.bytesPerPixel == 2) {
        uint16_t* pixels = reinterpret_cast<uint16_t*>(out);
        for (int32_t i = 0; i < count; ++i) {
            pixels[i] = static_cast<uint16_t>(ramp.values[indices[i]]);
        }
        return;
    }
    uint32_t* pixels = reinterpret_cast<uint32_t*>(out);
    for (int32_t i = 0; i < count; ++i) {
        pixels[i] = ramp.values[indices[i]];
    }
}
