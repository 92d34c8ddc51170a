// Indices into screen pixels, 16 at a time with AVX2. Built for CPUs without
// AVX2 too, so AVX2 comes only from the functions marked target("avx2") here,
// and runs only after the CPU check has passed. The instruction check allows
// vector instructions under ConvertRowAvx2 alone, none of AVX-512's.
#include "convert_paths.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

namespace {

struct Avx2Fields {
    __m256i keepRed;
    __m256i keepGreen;
    __m128i shiftRed;
    __m128i shiftGreen;
    __m256i fixed;
};

// Shifting whole 32-bit lanes also serves 16-bit pixels: every field ends
// inside its own 16 bits, so nothing crosses into the next pixel.
__attribute__((target("avx2"), always_inline)) inline __m256i Pixels(__m256i index, const Avx2Fields& f) {
    const __m256i red = _mm256_sll_epi32(_mm256_and_si256(index, f.keepRed), f.shiftRed);
    const __m256i green = _mm256_sll_epi32(_mm256_and_si256(index, f.keepGreen), f.shiftGreen);
    return _mm256_or_si256(_mm256_or_si256(red, green), f.fixed);
}

}  // namespace

// The stack of a 32-bit Windows thread is only 4-byte aligned; realigning it
// keeps the fields' spills from faulting.
__attribute__((target("avx2"), force_align_arg_pointer)) void ConvertRowAvx2(const uint8_t* indices, int32_t count,
                                                                             uint8_t* out,
                                                                             const ScreenRamp& ramp) {
    // A row too short for one vector goes by lookup. (The count is then
    // known to be positive, and the loop's end needs no conditional move,
    // which the 80386 baseline has not.)
    if (count < 16) {
        ConvertRowScalar(indices, count, out, ramp);
        return;
    }
    const bool wide = ramp.bytesPerPixel == 4;
    const Avx2Fields f = {_mm256_set1_epi32(static_cast<int>(RampLanes(ramp, ramp.keepRed))),
                          _mm256_set1_epi32(static_cast<int>(RampLanes(ramp, ramp.keepGreen))),
                          _mm_cvtsi32_si128(static_cast<int>(ramp.shiftRed)),
                          _mm_cvtsi32_si128(static_cast<int>(ramp.shiftGreen)),
                          _mm256_set1_epi32(static_cast<int>(RampLanes(ramp, ramp.fixed)))};
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + i));
        if (wide) {
            __m256i* target = reinterpret_cast<__m256i*>(out + 4 * i);
            _mm256_storeu_si256(target, Pixels(_mm256_cvtepu8_epi32(bytes), f));
            _mm256_storeu_si256(target + 1, Pixels(_mm256_cvtepu8_epi32(_mm_srli_si128(bytes, 8)), f));
        } else {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i), Pixels(_mm256_cvtepu8_epi16(bytes), f));
        }
    }
    ConvertRowScalar(indices + i, count - i, out + ramp.bytesPerPixel * i, ramp);
}

#else

void ConvertRowAvx2(const uint8_t* indices, int32_t count, uint8_t* out, const ScreenRamp& ramp) {
    ConvertRowScalar(indices, count, out, ramp);
}

#endif
