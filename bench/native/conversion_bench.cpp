// What turning each frame's indices into the screen's format costs, timed
// with Google Benchmark beside what no way of writing the wide pixels can
// beat: StepPattern alone, StepPattern into a screen target (what the saver
// does each frame on a true-colour screen: each band of rows converted as
// soon as it is drawn), StepPattern and then a pass of conversion over the
// whole frame (what it did before), the pass alone on each path, and memset
// of the wide frame. The gap between the second and the last bounds what
// drawing the wide pixels straight from the formula could save. 7680 x 2160 stands for two 4K monitors side by side.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame_render.h"
#include "pattern_engine.h"
#include "render_path_name.h"
#include "screen_formats.h"
#include "screen_pixels.h"

namespace {

struct ConversionFormat {
    const char* name;
    ScreenFormat format;
};

const ConversionFormat kFormats[] = {
    {"32-bit", {32, 0x00FF0000, 0x0000FF00, 0x000000FF}},
    {"5-6-5", {16, 0xF800, 0x07E0, 0x001F}},
};

struct ConversionSize {
    int32_t width;
    int32_t height;
};

const ConversionSize kSizes[] = {{1920, 1080}, {3840, 2160}, {7680, 2160}};

enum ConversionKind { StepOnly, StepIntoSection, StepThenConvert, ConvertScalar, ConvertSse2, ConvertAvx2, WideMemset };

const char* KindName(ConversionKind kind) {
    switch (kind) {
    case StepOnly:
        return "StepPattern";
    case StepIntoSection:
        return "StepPattern into the section";
    case StepThenConvert:
        return "StepPattern, then conversion";
    case ConvertScalar:
        return "conversion, scalar";
    case ConvertSse2:
        return "conversion, SSE2";
    case ConvertAvx2:
        return "conversion, AVX2";
    case WideMemset:
        return "memset of the wide frame";
    }
    return "?";
}


void TimeKind(benchmark::State& state, ConversionKind kind, ConversionFormat format, ConversionSize size) {
    const RenderPath forced = kind == ConvertScalar ? RenderPathScalar
                              : kind == ConvertSse2 ? RenderPathSse2
                              : kind == ConvertAvx2 ? RenderPathAvx2
                                                    : ActiveRenderPath();
    if (!ForceRenderPath(forced)) {
        state.SkipWithError("this CPU cannot run the path");
        return;
    }
    ResetPatternState();
    SetPatternSize(size.width, size.height);
    BuildSineTables();
    std::vector<uint8_t> indices(static_cast<size_t>(PatternState.rowStride) * static_cast<size_t>(size.height), 0);
    PatternState.pixels = indices.data();
    const ScreenRamp ramp = ScreenRampIn(format.format);
    const int32_t wideStride = (size.width * ramp.bytesPerPixel + 3) & ~3;
    std::vector<uint8_t> wide(static_cast<size_t>(wideStride) * static_cast<size_t>(size.height), 0);
    if (kind == StepIntoSection) {
        SetScreenTarget(wide.data(), wideStride, ramp);
    }
    StepPattern();
    uint8_t fill = 0;
    for (auto _ : state) {
        switch (kind) {
        case StepOnly:
        case StepIntoSection:
            StepPattern();
            break;
        case StepThenConvert:
            StepPattern();
            ConvertPatternFrame(wide.data(), wideStride, ramp);
            break;
        case WideMemset:
            std::memset(wide.data(), ++fill, wide.size());
            break;
        default:
            ConvertPatternFrame(wide.data(), wideStride, ramp);
            break;
        }
        benchmark::ClobberMemory();
    }
    std::free(PatternState.xTable);
    std::free(PatternState.yTable);
    ResetPatternState();
    UseWidestRenderPath();
}

}  // namespace

int main(int argc, char** argv) {
    UseWidestRenderPath();
    std::printf("StepPattern and the conversion run the %s path on this CPU.\n", RenderPathName(ActiveRenderPath()));
    for (const ConversionSize& size : kSizes) {
        for (const ConversionFormat& format : kFormats) {
            for (ConversionKind kind :
                 {StepOnly, StepIntoSection, StepThenConvert, ConvertScalar, ConvertSse2, ConvertAvx2, WideMemset}) {
                const std::string name = std::string(format.name) + "/" + std::to_string(size.width) + "x" +
                                         std::to_string(size.height) + "/" + KindName(kind);
                benchmark::RegisterBenchmark(name.c_str(), TimeKind, kind, format, size)
                    ->Unit(benchmark::kMicrosecond);
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
