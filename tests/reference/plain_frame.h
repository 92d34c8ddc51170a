// The frame drawn pixel by pixel, exactly as the formula reads: both table
// reads, the byte sums and the exclusive-or for every pixel. The tests hold
// StepPattern's output against it, and the benchmarks time it as the baseline.
#pragma once

#include <cstdint>

#include "pattern_engine.h"

// Draws the frame for the state's current counters into pixels, which has
// state.height rows of state.rowStride bytes. Counters are not advanced.
void DrawPlainFrame(const PatternRecord& state, uint8_t* pixels);

// StepPattern as it reads without any shortcut: the counters, then the frame.
void StepPlainPattern();
