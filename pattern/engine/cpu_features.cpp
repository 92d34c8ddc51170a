// Which vector units the CPU has and the operating system saves across task
// switches. The saver must keep running on x86 CPUs from before SSE2, so
// nothing here or in the scalar path may assume them.
#include "cpu_features.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#if defined(__i386__) || defined(__x86_64__)

bool CpuHasSse2() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // __get_cpuid also copes with the old CPUs that have no CPUID at all.
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        return false;
    }
    return (edx & bit_SSE2) != 0;
}

#else

bool CpuHasSse2() { return false; }

#endif

namespace {

#if defined(__i386__) || defined(__x86_64__)

// AVX2 needs the CPU feature and an operating system that saves the upper
// halves of the YMM registers (XCR0 bits 1 and 2); without the second an AVX
// instruction faults.
bool CpuHasAvx2() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        return false;
    }
    if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) {
        return false;
    }
    unsigned xcr0Low = 0, xcr0High = 0;
    __asm__ volatile("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
    if ((xcr0Low & 6u) != 6u) {
        return false;
    }
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) {
        return false;
    }
    return (ebx & bit_AVX2) != 0;
}

#else

bool CpuHasAvx2() { return false; }

#endif

// Until told otherwise, the operating system is taken to save the XMM
// registers, as every current one does.
bool VectorStateSaved = true;

}  // namespace

void SetVectorStateSaved(bool saved) {
    VectorStateSaved = saved;
}

bool RenderPathAvailable(RenderPath path) {
    switch (path) {
    case RenderPathScalar:
        return true;
    case RenderPathSse2:
        return VectorStateSaved && CpuHasSse2();
    case RenderPathAvx2:
        return VectorStateSaved && CpuHasSse2() && CpuHasAvx2();
    }
    return false;
}
