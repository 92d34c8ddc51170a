/*
 * Sets up one shared frame buffer and draws into it in the way asked for, so the timing loops can
 * compare kinds of drawing on the same memory. PrepareBenchFrame sizes the engine's record, builds
 * its tables and points it at the buffer; BeginBenchKind then picks the drawing path and
 * DrawBenchFrame draws until ReleaseBenchFrame frees everything. Preparing comes first, because
 * the memset kind takes its pointer and size straight from BenchFrame.
 */
#include "bench_frame.h"

#include <cstdlib>
#include <cstring>

#include "cpu_features.h"
#include "pattern_engine.h"
#include "plain_frame.h"

namespace {

const size_t CacheLine = 64;

struct BenchFrameRecord {
    void* allocation;
    uint8_t* pixels;
    size_t bytes;
    uint8_t fill;
};

BenchFrameRecord BenchFrame = {nullptr, nullptr, 0, 0};

}  // namespace

const char* BenchKindName(BenchKind kind) {
    switch (kind) {
    case BenchShipped:
        return "StepPattern";
    case BenchPlain:
        return "plain loop";
    case BenchMemset:
        return "memset";
    case BenchScalar:
        return "scalar path";
    case BenchSse2:
        return "SSE2 path";
    case BenchAvx2:
        return "AVX2 path";
    }
    return "?";
}

bool BenchKindAvailable(BenchKind kind) {
    switch (kind) {
    case BenchSse2:
        return RenderPathAvailable(RenderPathSse2);
    case BenchAvx2:
        return RenderPathAvailable(RenderPathAvx2);
    default:
        return true;
    }
}

void PrepareBenchFrame(BenchSize size) {
    // Frees the tables and buffer of an earlier call, so sizes can be prepared one after another.
    ReleaseBenchFrame();
    ResetPatternState();
    SetPatternSize(size.width, size.height);
    BuildSineTables();
    BenchFrame.bytes = static_cast<size_t>(PatternState.height) * static_cast<size_t>(PatternState.rowStride);
    BenchFrame.allocation = std::malloc(BenchFrame.bytes + CacheLine);
    if (BenchFrame.allocation == nullptr) {
        std::abort();
    }
    const uintptr_t start = reinterpret_cast<uintptr_t>(BenchFrame.allocation);
    // Rounds up to the next multiple of 64: 0x1010 becomes 0x1040. That skips at most 63 bytes,
    // which the extra CacheLine in the allocation covers.
    BenchFrame.pixels = reinterpret_cast<uint8_t*>((start + CacheLine - 1) & ~(uintptr_t{CacheLine} - 1));
    std::memset(BenchFrame.pixels, 0, BenchFrame.bytes);
    PatternState.pixels = BenchFrame.pixels;
}

void ReleaseBenchFrame() {
    // The tables go first, since ResetPatternState clears the pointers to them.
    std::free(PatternState.xTable);
    std::free(PatternState.yTable);
    std::free(BenchFrame.allocation);
    BenchFrame = BenchFrameRecord{nullptr, nullptr, 0, 0};
    ResetPatternState();
}

size_t BenchFrameBytes() {
    return BenchFrame.bytes;
}

void BeginBenchKind(BenchKind kind) {
    switch (kind) {
    case BenchScalar:
        ForceRenderPath(RenderPathScalar);
        break;
    case BenchSse2:
        ForceRenderPath(RenderPathSse2);
        break;
    case BenchAvx2:
        ForceRenderPath(RenderPathAvx2);
        break;
    default:
        // Undoes a path forced by an earlier kind, which StepPattern would otherwise keep using.
        UseWidestRenderPath();
        break;
    }
}

void DrawBenchFrame(BenchKind kind) {
    switch (kind) {
    case BenchPlain:
        StepPlainPattern();
        return;
    case BenchMemset:
        // A new value each time, so no frame repeats the one before.
        std::memset(BenchFrame.pixels, ++BenchFrame.fill, BenchFrame.bytes);
        return;
    default:
        StepPattern();
        return;
    }
}
