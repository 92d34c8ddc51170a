// One number per pair of sine tables, so that the tables of every size from 1
// to 8192 can be held against a committed reference without committing the
// tables. Header-only and free of library calls: it also runs inside a test
// program that links no C runtime.
#pragma once

#include <cstdint>

#include "pattern_engine.h"

const int32_t LargestDigestedSize = 8192;

// FNV-1a over the bytes of every entry of xTable, then of yTable, low byte first.
inline uint32_t SineTablesDigest(const PatternRecord& state) {
    uint32_t digest = 2166136261u;
    const int32_t* tables[2] = {state.xTable, state.yTable};
    const int32_t counts[2] = {2 * state.width, 2 * state.height};
    for (int t = 0; t < 2; ++t) {
        for (int32_t k = 0; k < counts[t]; ++k) {
            const uint32_t entry = static_cast<uint32_t>(tables[t][k]);
            for (int shift = 0; shift < 32; shift += 8) {
                digest = (digest ^ ((entry >> shift) & 0xFFu)) * 16777619u;
            }
        }
    }
    return digest;
}
