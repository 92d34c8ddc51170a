// The ramp in the screen's format, and the frame converted on the drawing's path.
#include "screen_pixels.h"

#include <cstddef>

#include "frame_render.h"
#include "pattern_engine.h"

namespace {

// The formats given here are those the surface matches, whose fields are
// contiguous and at most 8 bits wide.
struct MaskField {
    uint32_t low;    // the mask's lowest bit
    uint32_t width;  // its bits
};

// The lowest set bit, and the first clear one above it: bsf, which the
// 80386 has.
MaskField FieldOf(uint32_t mask) {
    if (mask == 0) {
        return MaskField{0, 0};
    }
    const uint32_t low = static_cast<uint32_t>(__builtin_ctz(mask));
    return MaskField{low, static_cast<uint32_t>(__builtin_ctz(~(mask >> low)))};
}

uint32_t Place(uint8_t channel, uint32_t mask) {
    const MaskField field = FieldOf(mask);
    return (static_cast<uint32_t>(channel) >> (8 - field.width)) << field.low;
}

// The formula's part for one channel that follows the index: the index's top
// bits, as many as the field has, moved up to the field. False when the field
// would need a right shift.
bool FieldShift(uint32_t mask, uint32_t& keep, uint32_t& shift) {
    const MaskField field = FieldOf(mask);
    const uint32_t dropped = 8 - field.width;
    if (field.width == 0 || field.low < dropped) {
        return false;
    }
    keep = (0xFFu << dropped) & 0xFFu;
    shift = field.low - dropped;
    return true;
}

}  // namespace

uint32_t ScreenValue(uint8_t red, uint8_t green, uint8_t blue, const ScreenFormat& format) {
    return Place(red, format.redMask) | Place(green, format.greenMask) | Place(blue, format.blueMask);
}

void FitRampFields(ScreenRamp& ramp, const ScreenFormat& format) {
    ramp.fieldsFit = false;
    if (!FieldShift(format.redMask, ramp.keepRed, ramp.shiftRed) ||
        !FieldShift(format.greenMask, ramp.keepGreen, ramp.shiftGreen)) {
        return;
    }
    ramp.fixed = ramp.values[0];
    for (uint32_t i = 0; i < static_cast<uint32_t>(ScreenRampColours); ++i) {
        const uint32_t value = ((i & ramp.keepRed) << ramp.shiftRed) | ((i & ramp.keepGreen) << ramp.shiftGreen) |
                               ramp.fixed;
        if (value != ramp.values[i]) {
            return;
        }
    }
    ramp.fieldsFit = true;
}

ScreenTargetRecord ScreenTarget = {nullptr, nullptr, 0, nullptr, false};

void ConvertRows(const uint8_t* indices, int32_t indexStride, int32_t rows, int32_t count, uint8_t* out,
                 int32_t outRowStride, const ScreenRamp& ramp) {
    const RenderPath path = ramp.fieldsFit ? ActiveRenderPath() : RenderPathScalar;
    for (int32_t j = 0; j < rows; ++j) {
        const uint8_t* row = indices + static_cast<size_t>(j) * static_cast<size_t>(indexStride);
        uint8_t* target = out + static_cast<size_t>(j) * static_cast<size_t>(outRowStride);
        switch (path) {
        case RenderPathAvx2:
            ConvertRowAvx2(row, count, target, ramp);
            break;
        case RenderPathSse2:
            ConvertRowSse2(row, count, target, ramp);
            break;
        case RenderPathScalar:
            ConvertRowScalar(row, count, target, ramp);
            break;
        }
    }
}

void ConvertPatternFrame(uint8_t* out, int32_t outRowStride, const ScreenRamp& ramp) {
    const PatternRecord& s = PatternState;
    ConvertRows(s.pixels, s.rowStride, s.height, s.width, out, outRowStride, ramp);
}

void SetScreenTarget(uint8_t* pixels, int32_t rowStride, const ScreenRamp& ramp) {
    ScreenTarget = ScreenTargetRecord{PatternState.pixels, pixels, rowStride, &ramp, false};
}

void ClearScreenTarget() {
    ScreenTarget = ScreenTargetRecord{nullptr, nullptr, 0, nullptr, false};
}

bool ScreenTargetInUse() {
    return ScreenTarget.pixels != nullptr && ScreenTarget.frame == PatternState.pixels;
}
