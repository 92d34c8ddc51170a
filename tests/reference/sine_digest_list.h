// The committed reference digests (sine_table_digests.txt) read from its
// text: lines of "size digest", the size in decimal and the digest in
// hexadecimal. Header-only and free of library calls, for the programs that
// link no C library and so cannot use the native tests' stream reader.
#pragma once

#include <cstdint>

#include "hex_digit.h"
#include "sine_digest.h"

struct SineDigestList {
    uint32_t digests[LargestDigestedSize + 1];
    bool listed[LargestDigestedSize + 1];
};

inline bool IsDigestBlank(char c) {
    return c == ' ' || c == '\r' || c == '\n' || c == '\t';
}

// Fills list from text up to end; false on a line that is no size from 1 to
// LargestDigestedSize followed by a digest.
inline bool ParseSineDigests(const char* text, const char* end, SineDigestList& list) {
    const char* p = text;
    while (p < end) {
        while (p < end && IsDigestBlank(*p)) {
            ++p;
        }
        if (p == end) {
            break;
        }
        int32_t size = 0;
        while (p < end && *p >= '0' && *p <= '9' && size <= LargestDigestedSize) {
            size = size * 10 + (*p - '0');
            ++p;
        }
        while (p < end && *p == ' ') {
            ++p;
        }
        uint32_t digest = 0;
        int digits = 0;
        while (p < end && HexDigit(*p) >= 0) {
            digest = (digest << 4) | static_cast<uint32_t>(HexDigit(*p));
            ++p;
            ++digits;
        }
        if (size < 1 || size > LargestDigestedSize || digits == 0) {
            return false;
        }
        list.digests[size] = digest;
        list.listed[size] = true;
    }
    return true;
}
