// Which vector units the CPU has and the operating system saves across task
// switches. The saver must keep running on x86 CPUs from before SSE2, so
// nothing here or in the scalar path may assume them.
#include "cpu_features.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

// CPUID's feature bits, which cpuid.h names bit_SSE2, bit_OSXSAVE, bit_AVX
// and bit_AVX2; written here because WidestCpuPath is also built for CPUs
// other than x86, where that header does not exist.
const uint32_t Leaf1EdxSse2 = 1u << 26;
const uint32_t Leaf1EcxOsxsave = 1u << 27;
const uint32_t Leaf1EcxAvx = 1u << 28;
const uint32_t Leaf7EbxAvx2 = 1u << 5;
// XCR0 bit 1 is the XMM state, bit 2 the upper halves of the YMM registers.
const uint64_t Xcr0XmmAndYmm = 6;

#if defined(__i386__) || defined(__x86_64__)

CpuidWords ReadCpuidWords() {
    CpuidWords words = {0, 0, 0};
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // __get_cpuid also copes with the old CPUs that have no CPUID at all, and
    // both check that the leaf exists before asking for it.
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        words.leaf1Ecx = ecx;
        words.leaf1Edx = edx;
    }
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) {
        words.leaf7Ebx = ebx;
    }
    return words;
}

uint64_t ReadXcr0() {
    uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<uint64_t>(high) << 32) | low;
}

#else

CpuidWords ReadCpuidWords() { return CpuidWords{0, 0, 0}; }

uint64_t ReadXcr0() { return 0; }

#endif

// Until told otherwise, the operating system is taken to save the XMM
// registers, as every current one does.
bool VectorStateSaved = true;

}  // namespace

RenderPath WidestCpuPath(const CpuidWords& words, Xcr0Reader readXcr0) {
    if ((words.leaf1Edx & Leaf1EdxSse2) == 0) {
        return RenderPathScalar;
    }
    if ((words.leaf1Ecx & Leaf1EcxOsxsave) == 0 || (words.leaf1Ecx & Leaf1EcxAvx) == 0 ||
        (words.leaf7Ebx & Leaf7EbxAvx2) == 0) {
        return RenderPathSse2;
    }
    // Without both bits an AVX instruction faults, whatever the CPU offers.
    if ((readXcr0() & Xcr0XmmAndYmm) != Xcr0XmmAndYmm) {
        return RenderPathSse2;
    }
    return RenderPathAvx2;
}

bool CpuHasSse2() {
    return (ReadCpuidWords().leaf1Edx & Leaf1EdxSse2) != 0;
}

void SetVectorStateSaved(bool saved) {
    VectorStateSaved = saved;
}

bool RenderPathAvailable(RenderPath path) {
    if (path == RenderPathScalar) {
        return true;
    }
    if (!VectorStateSaved) {
        return false;
    }
    const RenderPath widest = WidestCpuPath(ReadCpuidWords(), ReadXcr0);
    // A CPU with AVX2 has SSE2 too.
    return path == widest || (path == RenderPathSse2 && widest == RenderPathAvx2);
}
