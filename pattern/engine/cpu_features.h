// Which drawing paths this CPU and its operating system can run.
// Platform-free: the platform side only reports what it has probed.
#pragma once

#include "render_paths.h"

// True when the CPU reports SSE2. Whether the operating system lets the
// program use it is a separate question (SetVectorStateSaved).
bool CpuHasSse2();

// True when this CPU and its operating system can run the path.
bool RenderPathAvailable(RenderPath path);

// An operating system that does not save the XMM registers across task
// switches (Windows 95, NT 4) makes every SSE instruction fault, whatever the
// CPU reports. The platform side tells the engine so before the first frame;
// without it the vector paths are taken as usable.
void SetVectorStateSaved(bool saved);
