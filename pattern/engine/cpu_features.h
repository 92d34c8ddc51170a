// Which drawing paths this CPU and its operating system can run.
// Platform-free: the platform side only reports what it has probed.
#pragma once

#include <cstdint>

#include "render_paths.h"

// What CPUID reports that the choice of path depends on. A leaf the CPU does
// not have (or no CPUID at all, before the late 486s) reads as all zeros.
struct CpuidWords {
    uint32_t leaf1Ecx;  // OSXSAVE (bit 27), AVX (bit 28)
    uint32_t leaf1Edx;  // SSE2 (bit 26)
    uint32_t leaf7Ebx;  // subleaf 0: AVX2 (bit 5)
};

// Reads XCR0, the register state the operating system saves with XSAVE.
// XGETBV is itself an illegal instruction unless CPUID reports OSXSAVE, so
// WidestCpuPath calls the reader only then. The one that reads the CPU,
// ReadXcr0 in cpu_features.cpp, holds the image's only xgetbv; it is handed
// over by RenderPathAvailable, where it is inlined, and the instruction
// check allows xgetbv only in the code of RenderPathAvailable.
typedef uint64_t (*Xcr0Reader)();

// The widest path the CPU offers, given what it reports: AVX2 needs the
// operating system to save the XMM and the upper YMM halves (XCR0 bits 1 and
// 2) as well as the feature bits. Whether the system saves the XMM registers
// at all is a separate question (SetVectorStateSaved).
RenderPath WidestCpuPath(const CpuidWords& words, Xcr0Reader readXcr0);

// True when the CPU reports SSE2.
bool CpuHasSse2();

// True when this CPU and its operating system can run the path.
bool RenderPathAvailable(RenderPath path);

// An operating system that does not save the XMM registers across task
// switches (Windows 95, NT 4) makes every SSE instruction fault, whatever the
// CPU reports. The platform side tells the engine so before the first frame;
// without it the vector paths are taken as usable.
void SetVectorStateSaved(bool saved);
