// 32 pixels per instruction, for CPUs and systems with AVX2; chosen only
// after the CPU check has passed.
#include <cstddef>

#include "render_paths.h"
#include "render_tail.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

namespace {

// The bytes start, start + 1, ... start + 31, wrapping modulo 256: from 250 they run to 255 and go
// on with 0 to 25.
__attribute__((target("avx2"))) inline __m256i RampFrom(uint8_t start) {
    const __m256i lanes = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                                           18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    return _mm256_add_epi8(_mm256_set1_epi8(static_cast<char>(start)), lanes);
}

// The pixel formula in every lane: (a - x) ^ b, with the subtraction wrapping modulo 256. For a =
// 10, x = 20 and b = 5 that is 246 ^ 5 = 243.
__attribute__((target("avx2"))) inline void Draw32(uint8_t* out, const uint8_t* xBytes, __m256i a,
                                                   __m256i b) {
    // Unaligned loads and stores are needed because the row's last step can start at any column.
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xBytes));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_xor_si256(_mm256_sub_epi8(a, x), b));
}

__attribute__((target("avx2"))) inline void Draw16(uint8_t* out, const uint8_t* xBytes, uint8_t aBase,
                                                   uint8_t start) {
    const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i a = _mm_set1_epi8(static_cast<char>(aBase));
    const __m128i b = _mm_add_epi8(_mm_set1_epi8(static_cast<char>(start)), lanes);
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(xBytes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_xor_si128(_mm_sub_epi8(a, x), b));
}

// A row of 16 to 31 pixels: two 16-pixel stores that meet or overlap.
__attribute__((target("avx2"))) void DrawShortRow(uint8_t* out, const uint8_t* xBytes, int32_t columns,
                                                  uint8_t aBase, uint8_t bBase) {
    // For 20 columns this is 4, so the stores cover pixels 0 to 15 and 4 to 19. The second ramp
    // starts 4 higher, which gives the shared pixels the same values twice.
    const int32_t last = columns - 16;
    Draw16(out, xBytes, aBase, bBase);
    Draw16(out + last, xBytes + last, aBase, static_cast<uint8_t>(bBase + last));
}

__attribute__((target("avx2"))) void DrawRow(uint8_t* out, const uint8_t* xBytes, int32_t columns,
                                             uint8_t aBase, uint8_t bBase) {
    // Below 16 columns even one 16-byte store would write past the row.
    if (columns < 16) {
        DrawPixelsOneByOne(out, xBytes, 0, columns, aBase, bBase);
        return;
    }
    if (columns < 32) {
        DrawShortRow(out, xBytes, columns, aBase, bBase);
        return;
    }
    const __m256i a = _mm256_set1_epi8(static_cast<char>(aBase));
    // Moves the ramp on by one vector's width; byte lanes wrap by themselves, so after 8 steps it
    // is back at its start.
    const __m256i step = _mm256_set1_epi8(32);
    __m256i b = RampFrom(bBase);
    int32_t i = 0;
#pragma GCC unroll 4
    for (; i + 32 <= columns; i += 32) {
        Draw32(out + i, xBytes + i, a, b);
        b = _mm256_add_epi8(b, step);
    }
    // With 100 columns the loop stops at 96 and this store covers 68 to 99. It relies on the row
    // having at least 32 columns, which the early returns ensure.
    if (i < columns) {
        // The row's last 32 pixels once more, ending exactly at the width.
        const int32_t last = columns - 32;
        Draw32(out + last, xBytes + last, a, RampFrom(static_cast<uint8_t>(bBase + last)));
    }
}

}  // namespace

// Realigns the 4-byte-aligned stack of a 32-bit Windows thread before any
// 32-byte spill can be made.
__attribute__((target("avx2"), force_align_arg_pointer)) void DrawBlockAvx2(const FrameBlock& block) {
    for (int32_t j = 0; j < block.rows; ++j) {
        // Rows are rowStride apart, not columns apart, since a block may be narrower than the
        // frame.
        uint8_t* out = block.pixels + static_cast<size_t>(j) * static_cast<size_t>(block.rowStride);
        DrawRow(out, block.xBytes, block.columns, RowBaseA(block, j), RowBaseB(block, j));
    }
}

#else

// Keeps DrawBlock linking on other CPUs. There ReadCpuidWords returns zeros, so this path is never
// available to be chosen.
void DrawBlockAvx2(const FrameBlock& block) {
    DrawBlockScalar(block);
}

#endif
