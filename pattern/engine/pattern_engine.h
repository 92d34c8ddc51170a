// The pattern engine: two sine tables sized to the window and three moving
// counters give one 8-bit palette index per pixel. No platform header here, so
// the engine builds and is tested on its own. The record, its size and its
// counters are in pattern_state.cpp, the tables in sine_tables.cpp, and
// StepPattern in frame_render.cpp.
#pragma once

#include <cstdint>

struct PatternRecord {
    int32_t width;      // frame width in pixels, fixed at creation
    int32_t height;     // frame height in pixels, fixed at creation
    int32_t phase;      // frame counter; only its low byte enters the formula
    int32_t xOffset;    // start index into xTable for the current frame
    int32_t yOffset;    // start index into yTable for the current frame
    int32_t* xTable;    // 2 * width entries
    int32_t* yTable;    // 2 * height entries
    uint8_t* pixels;    // height rows of rowStride bytes, top row first
    int32_t rowStride;  // width rounded up to a multiple of 4
};

extern PatternRecord PatternState;

// The counters. The phase starts at PatternFirstPhase and rises by one while
// it is at most PatternPhaseWrapLimit, so the highest phase drawn is one
// above the limit, 1000001, and the step after it goes back to
// PatternFirstPhase. Each offset moves by its own step.
const int32_t PatternFirstPhase = 40;
const int32_t PatternPhaseWrapLimit = 1000000;
const int32_t PatternXStep = 9;
const int32_t PatternYStep = 5;

// Puts the record back to its state at process start (phase 40, offsets 0,
// no tables, no frame buffer, size 0 x 0, no screen target).
void ResetPatternState();

// Sets width and height and the row stride that follows from the width.
void SetPatternSize(int32_t width, int32_t height);

// Bytes per row of an 8-bit bitmap of this width.
int32_t PatternRowStride(int32_t width);

// Allocates and fills xTable and yTable for the current size. A table that
// cannot be allocated stays null, and no frame is drawn from it.
void BuildSineTables();

// Frees both tables and leaves them null, before they are built again for
// another size.
void ReleaseSineTables();

// Advances phase, xOffset and yOffset, then writes one whole frame into
// pixels, or, where the surface has set a screen target (screen_pixels.h),
// into the target in the screen's format.
void StepPattern();

// The counter steps of StepPattern on their own.
void AdvancePatternCounters();

// True when a frame can be drawn: a non-empty size, both tables and a buffer.
bool PatternCanRender();
