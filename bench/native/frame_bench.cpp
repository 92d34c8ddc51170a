// Frame drawing timed with Google Benchmark: StepPattern, the plain
// pixel-by-pixel loop, memset of the same buffer, and each drawing path on its
// own, at three screen sizes in one run; then the ratios between them.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench_frame.h"
#include "pattern_engine.h"

namespace {

std::string SizeLabel(BenchSize size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// This string is both the name a benchmark is registered under and the key its time is looked up
// by, such as "SSE2 path/1920x1080", so both sides must build it here.
std::string BenchName(BenchKind kind, BenchSize size) {
    return std::string(BenchKindName(kind)) + "/" + SizeLabel(size);
}

void TimeFrames(benchmark::State& state, BenchKind kind, BenchSize size) {
    if (!BenchKindAvailable(kind)) {
        // Returns before anything is prepared, so there is nothing to release. The run counts as
        // an error, ReportRuns stores no time for it and its ratio prints as n/a.
        state.SkipWithError("this CPU cannot run the path");
        return;
    }
    PrepareBenchFrame(size);
    BeginBenchKind(kind);
    // One frame outside the timed loop takes the cost of cold caches.
    DrawBenchFrame(kind);
    for (auto _ : state) {
        DrawBenchFrame(kind);
        // Makes the compiler treat the pixels as read, so it cannot drop a frame's stores because
        // the next frame overwrites them.
        benchmark::ClobberMemory();
    }
    // Counts whole rows with their padding: 320x240 is 76800 bytes per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(BenchFrameBytes()));
    // Leaves no forced path behind, so PrintRatios names the path StepPattern itself would take.
    UseWidestRenderPath();
    ReleaseBenchFrame();
}

// The console table as usual, and each run's time per frame kept by name for
// the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, so a saved run reads cleanly.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Aggregates such as a mean over repetitions are left out, and so are skipped runs,
            // which have no time.
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                // The time comes in the run's own unit and is converted by way of seconds: 2.5 us
                // * 1e9 / 1e6 is 2500 ns. A name seen again overwrites the earlier time.
                nanoseconds_[run.benchmark_name()] =
                    run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                    benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        }
        // The base class prints the table; this override only listens in.
        ConsoleReporter::ReportRuns(runs);
    }

    double Nanoseconds(BenchKind kind, BenchSize size) const {
        const auto found = nanoseconds_.find(BenchName(kind, size));
        // Zero stands for "not measured", for example when a filter left the benchmark out.
        return found == nanoseconds_.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, double> nanoseconds_;
};

void PrintRatio(const char* label, double numerator, double denominator) {
    if (numerator <= 0.0 || denominator <= 0.0) {
        std::printf("  %-36s      n/a\n", label);
        return;
    }
    std::printf("  %-36s %8.2f\n", label, numerator / denominator);
}

void PrintRatios(const RatioReporter& reporter) {
    std::printf("\nStepPattern runs the %s path on this CPU.\n", RenderPathName(ActiveRenderPath()));
    for (const BenchSize& size : BenchSizes) {
        const double shipped = reporter.Nanoseconds(BenchShipped, size);
        const double plain = reporter.Nanoseconds(BenchPlain, size);
        const double fill = reporter.Nanoseconds(BenchMemset, size);
        std::printf("%s (%.0f us per frame, memset %.0f us, plain loop %.0f us)\n", SizeLabel(size).c_str(),
                    shipped / 1000.0, fill / 1000.0, plain / 1000.0);
        PrintRatio("StepPattern / memset (time)", shipped, fill);
        // The speed-ups put the plain loop's time on top, so larger is better: 300 us against 100
        // us prints 3.00. In the memset ratio above, smaller is better.
        PrintRatio("plain loop / StepPattern (speed-up)", plain, shipped);
        PrintRatio("plain loop / scalar path (speed-up)", plain, reporter.Nanoseconds(BenchScalar, size));
        PrintRatio("plain loop / SSE2 path (speed-up)", plain, reporter.Nanoseconds(BenchSse2, size));
        PrintRatio("plain loop / AVX2 path (speed-up)", plain, reporter.Nanoseconds(BenchAvx2, size));
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (const BenchSize& size : BenchSizes) {
        for (int k = 0; k < BenchKindCount; ++k) {
            const BenchKind kind = static_cast<BenchKind>(k);
            benchmark::RegisterBenchmark(BenchName(kind, size).c_str(), TimeFrames, kind, size)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows from argv, so whatever is left is a mistyped or
    // unknown one.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The reporter has its times only once the benchmarks have run.
    PrintRatios(reporter);
    return 0;
}
