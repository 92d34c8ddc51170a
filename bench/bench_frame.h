// A frame set up for timing: the pattern sized, its tables built and a frame
// buffer that starts on a cache line, every page already touched, as the
// bitmap section's bits would be after the first frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame_render.h"
#include "render_path_name.h"

// What one timing loop draws.
enum BenchKind {
    BenchShipped,  // StepPattern on the path the CPU picks
    BenchPlain,    // the pixel-by-pixel loop, the baseline
    BenchMemset,   // memset of the same buffer, the bound no renderer beats
    BenchScalar,   // StepPattern forced onto one path
    BenchSse2,
    BenchAvx2,
};

const int BenchKindCount = 6;

struct BenchSize {
    int32_t width;
    int32_t height;
};

const BenchSize BenchSizes[] = {{320, 240}, {1920, 1080}, {3840, 2160}};
const int BenchSizeCount = 3;

const char* BenchKindName(BenchKind kind);

// False when the kind needs a path this CPU cannot run.
bool BenchKindAvailable(BenchKind kind);

void PrepareBenchFrame(BenchSize size);
void ReleaseBenchFrame();
size_t BenchFrameBytes();

// Selects the kind's path (if any); then each call draws one frame of it.
void BeginBenchKind(BenchKind kind);
void DrawBenchFrame(BenchKind kind);
