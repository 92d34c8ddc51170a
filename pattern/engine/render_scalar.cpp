// The path for CPUs without vector units: four pixels in one 32-bit word.
#include <cstddef>
#include <cstring>

#include "render_paths.h"
#include "render_tail.h"

namespace {

const uint32_t HighBits = 0x80808080u;

// Four byte-wise subtractions x - y in one word. The high bit of every lane is
// kept out of the subtraction, so no borrow crosses into the next lane, and put
// back by the exclusive-or.
uint32_t SubtractBytes(uint32_t x, uint32_t y) {
    return ((x | HighBits) - (y & ~HighBits)) ^ ((x ^ ~y) & HighBits);
}

// The bytes 0, 1, ..., 255, 0, 1, 2: four consecutive ramp values modulo 256
// are one unaligned word read from any start.
struct RampRecord {
    uint8_t bytes[256 + 3];
};

constexpr RampRecord MakeRamp() {
    RampRecord ramp{};
    for (int k = 0; k < 256 + 3; ++k) {
        ramp.bytes[k] = static_cast<uint8_t>(k);
    }
    return ramp;
}

constexpr RampRecord Ramp = MakeRamp();

uint32_t LoadWord(const uint8_t* bytes) {
    uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

void DrawRow(uint8_t* out, const uint8_t* xBytes, int32_t columns, uint8_t aBase, uint8_t bBase) {
    const uint32_t aWord = aBase * 0x01010101u;
    int32_t i = 0;
    for (; i + 4 <= columns; i += 4) {
        const uint32_t x = LoadWord(xBytes + i);
        const uint32_t b = LoadWord(Ramp.bytes + ((bBase + i) & 0xFF));
        const uint32_t pixels = SubtractBytes(aWord, x) ^ b;
        std::memcpy(out + i, &pixels, sizeof pixels);
    }
    DrawPixelsOneByOne(out, xBytes, i, columns, aBase, bBase);
}

}  // namespace

void DrawBlockScalar(const FrameBlock& block) {
    for (int32_t j = 0; j < block.rows; ++j) {
        uint8_t* out = block.pixels + static_cast<size_t>(j) * static_cast<size_t>(block.rowStride);
        DrawRow(out, block.xBytes, block.columns, RowBaseA(block, j), RowBaseB(block, j));
    }
}
