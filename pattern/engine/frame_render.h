// Which drawing path StepPattern (declared in pattern_engine.h) draws its
// frames on: the widest that this CPU and its operating system can run
// (RenderPathAvailable), chosen once at the first frame, unless a benchmark or
// test forces another.
#pragma once

#include "render_paths.h"

// The path StepPattern uses now.
RenderPath ActiveRenderPath();

// For benchmarks and tests only: draws every later frame on the given path.
// Returns false, and changes nothing, when the CPU cannot run it.
bool ForceRenderPath(RenderPath path);

// Goes back to the widest path the CPU has.
void UseWidestRenderPath();

// For tests only: forgets the choice, as at process start, so that the next
// frame chooses again from what the CPU and the system allow then.
void ResetRenderChoice();
