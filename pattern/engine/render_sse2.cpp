// 16 pixels per instruction. Built for CPUs without SSE2 too, so SSE2 comes
// only from the functions marked target("sse2") here, and runs only after the
// CPU check has passed. The instruction check allows vector instructions in
// this file's code under DrawBlockSse2 alone (local code placed after it
// counts as its own), and there only MMX, SSE and SSE2 ones.
#include <cstddef>

#include "render_paths.h"
#include "render_tail.h"

#if defined(__i386__) || defined(__x86_64__)

#include <emmintrin.h>

namespace {

__attribute__((target("sse2"))) inline __m128i RampFrom(uint8_t start) {
    const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm_add_epi8(_mm_set1_epi8(static_cast<char>(start)), lanes);
}

__attribute__((target("sse2"))) inline void Draw16(uint8_t* out, const uint8_t* xBytes, __m128i a,
                                                   __m128i b) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(xBytes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_xor_si128(_mm_sub_epi8(a, x), b));
}

__attribute__((target("sse2"))) void DrawRow(uint8_t* out, const uint8_t* xBytes, int32_t columns,
                                             uint8_t aBase, uint8_t bBase) {
    if (columns < 16) {
        DrawPixelsOneByOne(out, xBytes, 0, columns, aBase, bBase);
        return;
    }
    const __m128i a = _mm_set1_epi8(static_cast<char>(aBase));
    const __m128i step = _mm_set1_epi8(16);
    __m128i b = RampFrom(bBase);
    int32_t i = 0;
#pragma GCC unroll 4
    for (; i + 16 <= columns; i += 16) {
        Draw16(out + i, xBytes + i, a, b);
        b = _mm_add_epi8(b, step);
    }
    if (i < columns) {
        // The row's last 16 pixels once more: the few drawn twice get the same
        // values, and nothing past the width is touched.
        const int32_t last = columns - 16;
        Draw16(out + last, xBytes + last, a, RampFrom(static_cast<uint8_t>(bBase + last)));
    }
}

}  // namespace

// The stack of a 32-bit Windows thread is only 4-byte aligned; realigning it
// here keeps any 16-byte spill below from faulting.
__attribute__((target("sse2"), force_align_arg_pointer)) void DrawBlockSse2(const FrameBlock& block) {
    for (int32_t j = 0; j < block.rows; ++j) {
        uint8_t* out = block.pixels + static_cast<size_t>(j) * static_cast<size_t>(block.rowStride);
        DrawRow(out, block.xBytes, block.columns, RowBaseA(block, j), RowBaseB(block, j));
    }
}

#else

void DrawBlockSse2(const FrameBlock& block) {
    DrawBlockScalar(block);
}

#endif
