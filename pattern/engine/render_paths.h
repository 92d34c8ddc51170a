// The drawing paths of a frame, one file each: render_scalar.cpp,
// render_sse2.cpp and render_avx2.cpp. The picture is the same on every path;
// they differ only in how many pixels one instruction makes.
#pragma once

#include <cstdint>

enum RenderPath {
    RenderPathScalar,  // four pixels per 32-bit word; runs on any x86
    RenderPathSse2,    // 16 pixels per instruction
    RenderPathAvx2,    // 32 pixels per instruction
};

// A rectangle of the frame, drawn by one path. The columns start at some
// column c of the frame; xBytes holds the low bytes of xTable[xOffset + c ...].
// Only c's low byte would enter the formula, and a block starts at a multiple
// of 256 (frame_render.cpp), so a path counts its columns from the block's
// own first one. Its rows may start further down the frame, in a band of
// rows: yRow then starts at that row, and firstRow says which it is.
struct FrameBlock {
    uint8_t* pixels;         // the block's top-left pixel
    int32_t rowStride;
    int32_t columns;         // pixels per row; nothing past them is written
    int32_t rows;
    const uint8_t* xBytes;   // one byte per column
    const int32_t* yRow;     // yTable + yOffset: one entry per row
    uint8_t phase;           // low byte of phase
    uint8_t firstRow;        // low byte of the frame's row that the block's first row is
};

void DrawBlockScalar(const FrameBlock& block);
void DrawBlockSse2(const FrameBlock& block);
void DrawBlockAvx2(const FrameBlock& block);
