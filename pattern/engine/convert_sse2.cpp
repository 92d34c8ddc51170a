// Indices into screen pixels, 16 at a time with SSE2. Built for CPUs without
// SSE2 too, so SSE2 comes only from the functions marked target("sse2") here,
// and runs only after the CPU check has passed. The instruction check allows
// vector instructions under ConvertRowSse2 alone, MMX, SSE and SSE2 ones only.
#include "convert_paths.h"

#if defined(__i386__) || defined(__x86_64__)

#include <emmintrin.h>

namespace {

struct Sse2Fields {
    __m128i keepRed;
    __m128i keepGreen;
    __m128i shiftRed;
    __m128i shiftGreen;
    __m128i fixed;
};

// Shifting whole 32-bit lanes also serves 16-bit pixels: every field ends
// inside its own 16 bits, so nothing crosses into the next pixel.
__attribute__((target("sse2"), always_inline)) inline __m128i Pixels(__m128i index, const Sse2Fields& f) {
    const __m128i red = _mm_sll_epi32(_mm_and_si128(index, f.keepRed), f.shiftRed);
    const __m128i green = _mm_sll_epi32(_mm_and_si128(index, f.keepGreen), f.shiftGreen);
    return _mm_or_si128(_mm_or_si128(red, green), f.fixed);
}

}  // namespace

// The stack of a 32-bit Windows thread is only 4-byte aligned; realigning it
// keeps the fields' spills from faulting.
__attribute__((target("sse2"), force_align_arg_pointer)) void ConvertRowSse2(const uint8_t* indices, int32_t count,
                                                                             uint8_t* out,
                                                                             const ScreenRamp& ramp) {
    // A row too short for one vector goes by lookup. (The count is then
    // known to be positive, and the loop's end needs no conditional move,
    // which the 80386 baseline has not.)
    if (count < 8) {
        ConvertRowScalar(indices, count, out, ramp);
        return;
    }
    const bool wide = ramp.bytesPerPixel == 4;
    const Sse2Fields f = {_mm_set1_epi32(static_cast<int>(RampLanes(ramp, ramp.keepRed))),
                          _mm_set1_epi32(static_cast<int>(RampLanes(ramp, ramp.keepGreen))),
                          _mm_cvtsi32_si128(static_cast<int>(ramp.shiftRed)),
                          _mm_cvtsi32_si128(static_cast<int>(ramp.shiftGreen)),
                          _mm_set1_epi32(static_cast<int>(RampLanes(ramp, ramp.fixed)))};
    const __m128i zero = _mm_setzero_si128();
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i words =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(indices + i)), zero);
        if (wide) {
            __m128i* target = reinterpret_cast<__m128i*>(out + 4 * i);
            _mm_storeu_si128(target, Pixels(_mm_unpacklo_epi16(words, zero), f));
            _mm_storeu_si128(target + 1, Pixels(_mm_unpackhi_epi16(words, zero), f));
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), Pixels(words, f));
        }
    }
    ConvertRowScalar(indices + i, count - i, out + ramp.bytesPerPixel * i, ramp);
}

#else

void ConvertRowSse2(const uint8_t* indices, int32_t count, uint8_t* out, const ScreenRamp& ramp) {
    ConvertRowScalar(indices, count, out, ramp);
}

#endif
