// The engine as the shipped image builds it, on whatever CPU runs this
// program: run_on_cpu.sh starts it under qemu-user as a 486 and as a
// Pentium. The CPU check must choose the scalar path there, the x87 sine must
// give the reference tables, the frames drawn at a few sizes must equal the
// frame drawn pixel by pixel, with nothing written around them, and each
// frame turned into each screen format the saver writes must hold the
// reference pixel of every index.
//   engine_on_old_cpu REFERENCE_DIGESTS
// Exits 0 when everything agrees, 1 when something differs (each difference
// printed), 2 when the reference cannot be read, 3 on an invalid opcode.
#include <cpuid.h>

#include "cpu_features.h"
#include "frame_render.h"
#include "linux_program.h"
#include "pattern_engine.h"
#include "plain_frame.h"
#include "render_path_name.h"
#include "screen_formats.h"
#include "screen_pixels.h"
#include "screen_value.h"
#include "sine_digest.h"
#include "sine_digest_list.h"

namespace {

struct FrameSizeCase {
    const char* name;
    int32_t width;
    int32_t height;
};

// Sizes that reach each part of the scalar path: a row shorter than one word,
// words and a tail, a row longer than the 256-byte ramp, a common screen, and
// a row wider than one block of column bytes.
const FrameSizeCase kFrameSizes[] = {
    {"one pixel", 1, 1},
    {"three columns", 3, 5},
    {"three words and a pixel", 13, 7},
    {"past the ramp's 256 bytes", 257, 31},
    {"a VGA screen", 640, 480},
    {"past one block of 4096 columns", 4097, 3},
};

// Enough for the offsets to wrap at the small sizes.
const int FramesPerSize = 3;
// Bytes around each frame that no path may write.
const int32_t GuardBytes = 16;
const uint8_t GuardValue = 0xA5;

SineDigestList Reference;

// The 386 and the early 486s have no CPUID instruction: a CPU has it when
// the ID flag, bit 21 of EFLAGS, can be changed.
bool CpuHasCpuid() {
    uint32_t before, after;
    __asm__ volatile(
        "pushfl\n\t"
        "popl %0\n\t"
        "movl %0, %1\n\t"
        "xorl $0x200000, %1\n\t"
        "pushl %1\n\t"
        "popfl\n\t"
        "pushfl\n\t"
        "popl %1\n\t"
        "pushl %0\n\t"
        "popfl"
        : "=&r"(before), "=&r"(after)
        :
        : "cc");
    return ((before ^ after) & 0x200000u) != 0;
}

// What the CPU says of itself, for the report; the choice below is the
// engine's own.
void PrintCpu() {
    if (!CpuHasCpuid()) {
        Print("CPUID: none (the ID flag cannot be changed)\n");
        return;
    }
    unsigned highestLeaf = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid(0, highestLeaf, ebx, ecx, edx);
    const uint32_t vendor[4] = {ebx, edx, ecx, 0};
    Print("CPUID: highest leaf ");
    PrintDecimal(static_cast<int32_t>(highestLeaf));
    Print(", vendor ");
    Print(reinterpret_cast<const char*>(vendor));
    if (highestLeaf >= 1) {
        unsigned eax = 0;
        __cpuid(1, eax, ebx, ecx, edx);
        Print(", family ");
        PrintDecimal(static_cast<int32_t>((eax >> 8) & 0xF));
        Print(", leaf 1 edx ");
        PrintHex(edx);
    }
    Print("\n");
}

// The engine's CPU check on this CPU, as a frame would first ask it.
int CheckPathChoice() {
    ResetRenderChoice();
    const RenderPath chosen = ActiveRenderPath();
    Print("path chosen by the CPU check: ");
    Print(RenderPathName(chosen));
    Print("\n");
    int failures = 0;
    if (chosen != RenderPathScalar) {
        Print("FAIL: a CPU without SSE2 must be given the scalar path\n");
        ++failures;
    }
    if (CpuHasSse2()) {
        Print("FAIL: the CPU check reports SSE2\n");
        ++failures;
    }
    const RenderPath wider[] = {RenderPathSse2, RenderPathAvx2};
    for (RenderPath path : wider) {
        if (ForceRenderPath(path)) {
            Print("FAIL: the ");
            Print(RenderPathName(path));
            Print(" path was allowed\n");
            ++failures;
        }
    }
    UseWidestRenderPath();
    return failures;
}

// The tables of the current width and of the current height against the
// reference, each as the square size that the digests list.
int CheckTables(const FrameSizeCase& c) {
    const int32_t sizes[2] = {c.width, c.height};
    int failures = 0;
    for (int32_t size : sizes) {
        ResetPatternState();
        SetPatternSize(size, size);
        BuildSineTables();
        if (PatternState.xTable == nullptr || PatternState.yTable == nullptr) {
            Print("FAIL: no memory for the tables of size ");
            PrintDecimal(size);
            Print("\n");
            ++failures;
            continue;
        }
        const uint32_t digest = SineTablesDigest(PatternState);
        if (!Reference.listed[size] || digest != Reference.digests[size]) {
            Print("FAIL: the sine tables of size ");
            PrintDecimal(size);
            Print(" have digest ");
            PrintHex(digest);
            Print(", the reference ");
            PrintHex(Reference.digests[size]);
            Print("\n");
            ++failures;
        }
    }
    ResetPatternState();
    return failures;
}

void Fill(uint8_t* bytes, int32_t count, uint8_t value) {
    for (int32_t k = 0; k < count; ++k) {
        bytes[k] = value;
    }
}

// Prints where the drawn buffer first differs from the expected one; both
// hold GuardBytes, the frame's rows, and GuardBytes again.
bool SameFrame(const FrameSizeCase& c, int frame, const uint8_t* drawn, const uint8_t* expected,
               int32_t bytes) {
    for (int32_t k = 0; k < bytes; ++k) {
        if (drawn[k] == expected[k]) {
            continue;
        }
        Print("FAIL: ");
        Print(c.name);
        Print(", frame ");
        PrintDecimal(frame);
        const int32_t offset = k - GuardBytes;
        if (offset < 0) {
            Print(": written before the frame\n");
        } else if (offset >= bytes - 2 * GuardBytes) {
            Print(": written after the frame\n");
        } else {
            Print(": row ");
            PrintDecimal(offset / PatternState.rowStride);
            Print(", column ");
            PrintDecimal(offset % PatternState.rowStride);
            Print(" is ");
            PrintDecimal(drawn[k]);
            Print(" instead of ");
            PrintDecimal(expected[k]);
            Print("\n");
        }
        return false;
    }
    return true;
}

uint32_t ConvertedPixel(const uint8_t* row, int32_t bytesPerPixel, int32_t i) {
    const uint8_t* p = row + i * bytesPerPixel;
    uint32_t value = 0;
    for (int32_t k = bytesPerPixel - 1; k >= 0; --k) {
        value = (value << 8) | p[k];
    }
    return value;
}

// The frame just drawn, turned into each format on the path the CPU check
// gives (the scalar one here), against the reference pixel of each index,
// in rows of a section's stride (a whole number of 32-bit words), and
// nothing written in a row's padding or past the last row.
int CheckConversions(const FrameSizeCase& c, int frame) {
    int failures = 0;
    for (const ScreenFormatCase& conversion : kScreenFormats) {
        const ScreenRamp ramp = ScreenRampIn(conversion.format);
        const int32_t pixelBytes = c.width * ramp.bytesPerPixel;
        const int32_t rowBytes = (pixelBytes + 3) & ~3;
        const int32_t bytes = c.height * rowBytes + GuardBytes;
        uint8_t* out = static_cast<uint8_t*>(ReserveMemory(static_cast<size_t>(bytes)));
        if (out == nullptr) {
            Print("FAIL: no memory for the converted frame\n");
            return failures + 1;
        }
        Fill(out, bytes, GuardValue);
        ConvertPatternFrame(out, rowBytes, ramp);
        bool same = true;
        for (int32_t j = 0; j < c.height && same; ++j) {
            for (int32_t i = 0; i < c.width && same; ++i) {
                const uint8_t index = PatternState.pixels[j * PatternState.rowStride + i];
                const uint32_t pixel = ConvertedPixel(out + j * rowBytes, ramp.bytesPerPixel, i);
                if (pixel != ReferenceScreenValue(index, conversion.reference)) {
                    Print("FAIL: ");
                    Print(c.name);
                    Print(", frame ");
                    PrintDecimal(frame);
                    Print(", ");
                    Print(conversion.name);
                    Print(": row ");
                    PrintDecimal(j);
                    Print(", column ");
                    PrintDecimal(i);
                    Print(" is ");
                    PrintHex(pixel);
                    Print(", index ");
                    PrintDecimal(index);
                    Print(" is ");
                    PrintHex(ReferenceScreenValue(index, conversion.reference));
                    Print("\n");
                    same = false;
                }
            }
        }
        for (int32_t k = 0; k < bytes && same; ++k) {
            const bool padding = k >= c.height * rowBytes || k % rowBytes >= pixelBytes;
            if (padding && out[k] != GuardValue) {
                Print("FAIL: ");
                Print(c.name);
                Print(", ");
                Print(conversion.name);
                Print(k >= c.height * rowBytes ? ": written after the converted frame\n"
                                               : ": written in a row's padding\n");
                same = false;
            }
        }
        failures += same ? 0 : 1;
    }
    return failures;
}

int CheckFrames(const FrameSizeCase& c) {
    ReleaseAllMemory();
    ResetPatternState();
    SetPatternSize(c.width, c.height);
    BuildSineTables();
    const int32_t bytes = c.height * PatternState.rowStride + 2 * GuardBytes;
    uint8_t* drawn = static_cast<uint8_t*>(ReserveMemory(static_cast<size_t>(bytes)));
    uint8_t* expected = static_cast<uint8_t*>(ReserveMemory(static_cast<size_t>(bytes)));
    if (drawn == nullptr || expected == nullptr || PatternState.xTable == nullptr ||
        PatternState.yTable == nullptr) {
        Print("FAIL: ");
        Print(c.name);
        Print(": no memory for the tables or the frames\n");
        return 1;
    }
    PatternState.pixels = drawn + GuardBytes;
    int failures = 0;
    for (int frame = 1; frame <= FramesPerSize; ++frame) {
        Fill(drawn, bytes, GuardValue);
        Fill(expected, bytes, GuardValue);
        StepPattern();
        DrawPlainFrame(PatternState, expected + GuardBytes);
        if (!SameFrame(c, frame, drawn, expected, bytes)) {
            ++failures;
        }
        failures += CheckConversions(c, frame);
    }
    ResetPatternState();
    ReleaseAllMemory();
    return failures;
}

}  // namespace

int OldCpuMain(int argc, char** argv) {
    Print("the engine on this CPU, without a C library\n");
    char* text = nullptr;
    size_t length = 0;
    if (argc != 2 || !ReadWholeFile(argv[1], &text, &length) ||
        !ParseSineDigests(text, text + length, Reference)) {
        Print("cannot read the reference digests; usage: engine_on_old_cpu REFERENCE_DIGESTS\n");
        return 2;
    }
    ReleaseAllMemory();
    PrintCpu();
    int failures = CheckPathChoice();
    for (const FrameSizeCase& c : kFrameSizes) {
        const int sizeFailures = CheckTables(c) + CheckFrames(c);
        Print(sizeFailures == 0 ? "ok: " : "differs: ");
        Print(c.name);
        Print(" (");
        PrintDecimal(c.width);
        Print(" x ");
        PrintDecimal(c.height);
        Print("): tables and ");
        PrintDecimal(FramesPerSize);
        Print(" frames, each in 3 screen formats\n");
        failures += sizeFailures;
    }
    Print(failures == 0 ? "the engine agrees with the reference on this CPU\n"
                        : "the engine differs from the reference on this CPU\n");
    return failures == 0 ? 0 : 1;
}
