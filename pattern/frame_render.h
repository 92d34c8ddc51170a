// How StepPattern draws a frame. The picture is the same on every path; they
// differ only in how many pixels one instruction makes. The widest path this
// CPU can run is chosen once, at the first frame.
#pragma once

#include <cstdint>

enum RenderPath {
    RenderPathScalar,  // four pixels per 32-bit word; runs on any x86
    RenderPathSse2,    // 16 pixels per instruction
    RenderPathAvx2,    // 32 pixels per instruction
};

// A rectangle of the frame, drawn by one path. The columns start at some
// column c of the frame; xBytes holds the low bytes of xTable[xOffset + c ...].
struct FrameBlock {
    uint8_t* pixels;         // the block's top-left pixel
    int32_t rowStride;
    int32_t columns;         // pixels per row; nothing past them is written
    int32_t rows;
    const uint8_t* xBytes;   // one byte per column
    const int32_t* yRow;     // yTable + yOffset: one entry per row
    uint8_t phase;           // low byte of phase
    uint8_t firstColumn;     // low byte of c
};

void DrawBlockScalar(const FrameBlock& block);
void DrawBlockSse2(const FrameBlock& block);
void DrawBlockAvx2(const FrameBlock& block);

// True when this CPU and its operating system can run the path.
bool RenderPathAvailable(RenderPath path);

// An operating system that does not save the XMM registers across task
// switches (Windows 95, NT 4) makes every SSE instruction fault, whatever the
// CPU reports. The platform side tells the engine so before the first frame;
// without it the vector paths are taken as usable.
void SetVectorStateSaved(bool saved);

// The path StepPattern uses now.
RenderPath ActiveRenderPath();

// For benchmarks and tests only: draws every later frame on the given path.
// Returns false, and changes nothing, when the CPU cannot run it.
bool ForceRenderPath(RenderPath path);

// Goes back to the widest path the CPU has.
void UseWidestRenderPath();
