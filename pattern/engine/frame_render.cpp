// StepPattern: the counters' step, then the frame drawn in blocks of columns
// on the widest path that the CPU and its operating system can run: the CPU's
// CPUID and XCR0, and the system's answer on the vector state
// (RenderPathAvailable); into the frame buffer, or band by band into the
// screen target.
#include "frame_render.h"

#include <algorithm>
#include <cstddef>

#include "cpu_features.h"
#include "pattern_engine.h"
#include "screen_pixels.h"

namespace {

// The low bytes of xTable are gathered for this many columns at a time, on the
// stack: one pass covers a 4K screen, and a frame needs no memory of its own.
const int32_t BlockColumns = 4096;
// Each block then starts at a column whose low byte is 0, the only part of
// the column that enters the formula, so a block's columns count from 0.
static_assert(BlockColumns % 256 == 0, "a block must start at a multiple of 256 columns");

// A frame for a screen target is drawn in bands of rows whose indices fit
// here, in the first-level cache of any CPU that runs a vector path; each
// band is turned into the screen's pixels before the next is drawn over it.
// A band is at least two rows, since a block's row is at most 4096 bytes.
const int32_t BandBytes = 8192;
uint8_t BandIndices[BandBytes];

struct RenderChoiceRecord {
    bool chosen;
    RenderPath path;
};

RenderChoiceRecord RenderChoice = {false, RenderPathScalar};

void DrawBlock(RenderPath path, const FrameBlock& block) {
    switch (path) {
    case RenderPathAvx2:
        DrawBlockAvx2(block);
        return;
    case RenderPathSse2:
        DrawBlockSse2(block);
        return;
    case RenderPathScalar:
        DrawBlockScalar(block);
        return;
    }
}

// One block of columns, a band at a time, into the screen target.
void DrawBlockOnScreen(RenderPath path, int32_t first, int32_t columns, const uint8_t* xBytes) {
    const PatternRecord& s = PatternState;
    const ScreenRamp& ramp = *ScreenTarget.ramp;
    const int32_t stride = PatternRowStride(columns);
    const int32_t bandRows = BandBytes / stride;
    uint8_t* out = ScreenTarget.pixels + static_cast<size_t>(first) * static_cast<size_t>(ramp.bytesPerPixel);
    for (int32_t top = 0; top < s.height; top += bandRows) {
        const int32_t rows = std::min(bandRows, s.height - top);
        const FrameBlock block = {BandIndices,
                                  stride,
                                  columns,
                                  rows,
                                  xBytes,
                                  s.yTable + s.yOffset + top,
                                  static_cast<uint8_t>(s.phase),
                                  static_cast<uint8_t>(top)};
        DrawBlock(path, block);
        ConvertRows(BandIndices, stride, rows, columns,
                    out + static_cast<size_t>(top) * static_cast<size_t>(ScreenTarget.rowStride),
                    ScreenTarget.rowStride, ramp);
    }
}

}  // namespace

void UseWidestRenderPath() {
    if (RenderPathAvailable(RenderPathAvx2)) {
        RenderChoice.path = RenderPathAvx2;
    } else if (RenderPathAvailable(RenderPathSse2)) {
        RenderChoice.path = RenderPathSse2;
    } else {
        RenderChoice.path = RenderPathScalar;
    }
    RenderChoice.chosen = true;
}

bool ForceRenderPath(RenderPath path) {
    if (!RenderPathAvailable(path)) {
        return false;
    }
    RenderChoice.path = path;
    RenderChoice.chosen = true;
    return true;
}

void ResetRenderChoice() {
    RenderChoice = RenderChoiceRecord{false, RenderPathScalar};
}

RenderPath ActiveRenderPath() {
    if (!RenderChoice.chosen) {
        UseWidestRenderPath();
    }
    return RenderChoice.path;
}

void StepPattern() {
    AdvancePatternCounters();
    if (!PatternCanRender()) {
        return;
    }
    const PatternRecord& s = PatternState;
    const RenderPath path = ActiveRenderPath();
    const bool onScreen = ScreenTargetInUse();
    const int32_t* xRow = s.xTable + s.xOffset;
    uint8_t xBytes[BlockColumns];
    for (int32_t first = 0; first < s.width; first += BlockColumns) {
        const int32_t columns = std::min(BlockColumns, s.width - first);
        for (int32_t k = 0; k < columns; ++k) {
            xBytes[k] = static_cast<uint8_t>(xRow[first + k]);
        }
        if (onScreen) {
            DrawBlockOnScreen(path, first, columns, xBytes);
            continue;
        }
        const FrameBlock block = {s.pixels + first,
                                  s.rowStride,
                                  columns,
                                  s.height,
                                  xBytes,
                                  s.yTable + s.yOffset,
                                  static_cast<uint8_t>(s.phase),
                                  0};
        DrawBlock(path, block);
    }
    ScreenTarget.current = onScreen;
}
