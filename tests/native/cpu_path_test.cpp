// The choice of the widest drawing path from what CPUID and XCR0 report:
// the feature bits alone are not enough for AVX2, and XCR0 may only be read
// where CPUID says the operating system has enabled XGETBV.
#include <gtest/gtest.h>

#include "cpu_features.h"

namespace {

// CPUID leaf 1 and leaf 7 bits, as the processor manuals number them.
const uint32_t Sse2 = 1u << 26;     // leaf 1, edx
const uint32_t Osxsave = 1u << 27;  // leaf 1, ecx
const uint32_t Avx = 1u << 28;      // leaf 1, ecx
const uint32_t Avx2 = 1u << 5;      // leaf 7, ebx
// XCR0 state components: x87 (bit 0), XMM (bit 1), upper YMM halves (bit 2),
// and the three AVX-512 ones (bits 5 to 7).
const uint64_t X87State = 1, XmmState = 2, YmmState = 4, Avx512State = 0xe0;

struct Xcr0Record {
    uint64_t value;
    int reads;
};

Xcr0Record Xcr0 = {0, 0};

uint64_t ReadTestXcr0() {
    ++Xcr0.reads;
    return Xcr0.value;
}

struct CpuPathCase {
    const char* name;
    CpuidWords words;
    uint64_t xcr0;
    RenderPath expected;
    bool xcr0Readable;  // false: XGETBV would fault, so it must not be read
};

const CpuPathCase kCpuPathCases[] = {
    {"no CPUID leaves at all", {0, 0, 0}, X87State | XmmState | YmmState, RenderPathScalar, false},
    {"Pentium III: SSE but no SSE2", {0, 1u << 25, 0}, X87State, RenderPathScalar, false},
    {"AVX2 bits without SSE2", {Osxsave | Avx, 0, Avx2}, X87State | XmmState | YmmState, RenderPathScalar, true},
    {"SSE2 only", {0, Sse2, 0}, 0, RenderPathSse2, false},
    {"AVX2 with XMM and YMM state saved", {Osxsave | Avx, Sse2, Avx2}, X87State | XmmState | YmmState,
     RenderPathAvx2, true},
    {"AVX2 with AVX-512 state saved too", {Osxsave | Avx, Sse2, Avx2},
     X87State | XmmState | YmmState | Avx512State, RenderPathAvx2, true},
    {"XCR0 without the XMM and YMM state", {Osxsave | Avx, Sse2, Avx2}, X87State, RenderPathSse2, true},
    {"XCR0 with the XMM state only", {Osxsave | Avx, Sse2, Avx2}, X87State | XmmState, RenderPathSse2, true},
    {"XCR0 with the YMM state only", {Osxsave | Avx, Sse2, Avx2}, X87State | YmmState, RenderPathSse2, true},
    {"OSXSAVE clear: XGETBV not enabled", {Avx, Sse2, Avx2}, X87State | XmmState | YmmState, RenderPathSse2,
     false},
    {"AVX2 without AVX", {Osxsave, Sse2, Avx2}, X87State | XmmState | YmmState, RenderPathSse2, true},
    {"AVX without AVX2", {Osxsave | Avx, Sse2, 0}, X87State | XmmState | YmmState, RenderPathSse2, true},
};

TEST(CpuPath, WidestPathFollowsCpuidAndXcr0) {
    for (const CpuPathCase& c : kCpuPathCases) {
        Xcr0 = {c.xcr0, 0};
        EXPECT_EQ(c.expected, WidestCpuPath(c.words, ReadTestXcr0)) << c.name;
        if (!c.xcr0Readable) {
            EXPECT_EQ(0, Xcr0.reads) << c.name << ": XCR0 read where XGETBV faults";
        }
    }
}

}  // namespace
