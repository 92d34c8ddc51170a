// What this CPU lacks for a drawing path, asked of CPUID and XCR0 by the
// tests themselves rather than through the engine whose answer is under test:
// a path may be skipped only where the CPU lacks what it needs.
#pragma once

#include <string>

#include "render_paths.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

// Empty when the CPU lacks nothing for the path.
inline std::string MissingForPath(RenderPath path) {
    if (path == RenderPathScalar) {
        return std::string();
    }
#if defined(__i386__) || defined(__x86_64__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        return "CPUID has no leaf 1";
    }
    if ((edx & (1u << 26)) == 0) {
        return "CPUID leaf 1 edx bit 26 (SSE2) is clear";
    }
    if (path == RenderPathSse2) {
        return std::string();
    }
    // XGETBV is an illegal instruction unless OSXSAVE is set.
    if ((ecx & (1u << 27)) == 0) {
        return "CPUID leaf 1 ecx bit 27 (OSXSAVE) is clear";
    }
    if ((ecx & (1u << 28)) == 0) {
        return "CPUID leaf 1 ecx bit 28 (AVX) is clear";
    }
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) {
        return "CPUID has no leaf 7";
    }
    if ((ebx & (1u << 5)) == 0) {
        return "CPUID leaf 7 ebx bit 5 (AVX2) is clear";
    }
    uint32_t low = 0, high = 0;
    __asm__ __volatile__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    if ((low & 6u) != 6u) {
        return "XCR0 bits 1 and 2 (the XMM and YMM state) are not both set";
    }
    return std::string();
#else
    return "this is no x86 CPU";
#endif
}
