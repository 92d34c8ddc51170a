// Frame drawing timed in the i686 build, the code users run: StepPattern, the
// plain pixel-by-pixel loop, memset of the same buffer and each drawing path,
// at three screen sizes. Each round times every kind once, one after another,
// and a kind keeps its fastest round, so all of them meet the same machine.
#include <windows.h>

#include <cstdio>

#include "bench_frame.h"
#include "pattern_engine.h"

namespace {

const int Rounds = 7;
const double RoundSeconds = 0.05;

struct TimerRecord {
    double ticksPerSecond;
};

// The zero lasts until main stores the counter's frequency; Seconds divides by it, so nothing may
// be timed before that.
TimerRecord Timer = {0.0};

double Seconds() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / Timer.ticksPerSecond;
}

double TimeFrames(BenchKind kind, int frames) {
    // The path is chosen before the clock starts, which keeps the CPU check out of the measured
    // time.
    BeginBenchKind(kind);
    const double start = Seconds();
    for (int f = 0; f < frames; ++f) {
        DrawBenchFrame(kind);
    }
    return Seconds() - start;
}

// Frames enough for one round to last about RoundSeconds.
int FramesPerRound(BenchKind kind) {
    // Doubles the trial until it lasts a quarter of a round, 12.5 ms, then scales it to a full
    // one. At 3 ms a frame the trials draw 1, 2, 4 and 8 frames; 8 take 24 ms, and 0.05 / 0.003
    // truncates to 16.
    int frames = 1;
    for (;;) {
        const double took = TimeFrames(kind, frames);
        // The cap of 1048576 frames ends the search even if the clock shows no time passing, long
        // before doubling could overflow an int.
        if (took >= RoundSeconds / 4 || frames >= (1 << 20)) {
            const double perFrame = took / frames;
            // A measured time of zero is replaced by 1 ns, giving about 50 million frames instead
            // of a division by zero.
            const int wanted = static_cast<int>(RoundSeconds / (perFrame > 0 ? perFrame : 1e-9));
            // A frame longer than a whole round truncates to 0, which BenchOneSize would read as
            // "not available".
            return wanted < 1 ? 1 : wanted;
        }
        frames *= 2;
    }
}

void PrintRatio(const char* label, double numerator, double denominator) {
    if (numerator <= 0.0 || denominator <= 0.0) {
        std::printf("  %-36s      n/a\n", label);
        return;
    }
    std::printf("  %-36s %8.2f\n", label, numerator / denominator);
}

void BenchOneSize(BenchSize size) {
    PrepareBenchFrame(size);
    // Both arrays are indexed by the BenchKind value. A frame count of 0 marks a kind this CPU
    // cannot run.
    int frames[BenchKindCount] = {};
    double best[BenchKindCount] = {};
    for (int k = 0; k < BenchKindCount; ++k) {
        if (BenchKindAvailable(static_cast<BenchKind>(k))) {
            frames[k] = FramesPerRound(static_cast<BenchKind>(k));
        }
    }
    for (int round = 0; round < Rounds; ++round) {
        for (int k = 0; k < BenchKindCount; ++k) {
            if (frames[k] == 0) {
                continue;
            }
            const double perFrame = TimeFrames(static_cast<BenchKind>(k), frames[k]) / frames[k];
            // The first round is always stored: best starts at 0, which no measured time would
            // beat.
            if (round == 0 || perFrame < best[k]) {
                best[k] = perFrame;
            }
        }
    }
    UseWidestRenderPath();

    const double bytes = static_cast<double>(BenchFrameBytes());
    std::printf("%dx%d\n", size.width, size.height);
    for (int k = 0; k < BenchKindCount; ++k) {
        if (frames[k] == 0) {
            std::printf("  %-12s  not available on this CPU\n", BenchKindName(static_cast<BenchKind>(k)));
            continue;
        }
        // The times are in seconds: 76800 bytes in 10 us print as 7.68 GB/s.
        std::printf("  %-12s %10.1f us per frame %8.2f GB/s\n", BenchKindName(static_cast<BenchKind>(k)),
                    best[k] * 1e6, bytes / best[k] / 1e9);
    }
    // A kind that never ran still has a best of 0, so PrintRatio shows n/a for it.
    PrintRatio("StepPattern / memset (time)", best[BenchShipped], best[BenchMemset]);
    PrintRatio("plain loop / StepPattern (speed-up)", best[BenchPlain], best[BenchShipped]);
    PrintRatio("plain loop / scalar path (speed-up)", best[BenchPlain], best[BenchScalar]);
    PrintRatio("plain loop / SSE2 path (speed-up)", best[BenchPlain], best[BenchSse2]);
    PrintRatio("plain loop / AVX2 path (speed-up)", best[BenchPlain], best[BenchAvx2]);
    ReleaseBenchFrame();
}

}  // namespace

int main() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    Timer.ticksPerSecond = static_cast<double>(frequency.QuadPart);
    // Nothing has been forced yet, so ActiveRenderPath makes the normal choice here and names the
    // path the shipped kind will use.
    std::printf("i686 build; StepPattern runs the %s path on this CPU; best of %d rounds.\n",
                RenderPathName(ActiveRenderPath()), Rounds);
    for (const BenchSize& size : BenchSizes) {
        BenchOneSize(size);
    }
    return 0;
}
