// The probe that asks the system whether SSE instructions may run: on this
// system it must say yes, where the probed instruction faults it must say no,
// and either way leave the thread's chain of exception frames as it found it;
// the saver's first frame is then drawn on the widest path the CPU and the
// answer allow.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "cpu_features.h"
#include "frame_render.h"
#include "pattern_engine.h"
#include "saver_test_windows.h"
#include "vector_state_probe.h"

namespace {

const size_t ProbeLength = 4;
// pxor %xmm0, %xmm0, what the probe runs.
const unsigned char Sse2Instruction[ProbeLength] = {0x66, 0x0f, 0xef, 0xc0};
// ud2 and two int3s: the same length, and an illegal instruction on every
// x86, as an SSE instruction is where the system leaves the XMM state off.
// The probe must resume right after all four bytes; one that resumed a byte
// or two short would run a breakpoint, which StrayBreakpointFrame sees.
const unsigned char FaultingInstruction[ProbeLength] = {0x0f, 0x0b, 0xcc, 0xcc};
// ud2 and two nops, for the whole request below: there a breakpoint would
// reach the dispatcher's crash guard, and the resume is judged above it.
const unsigned char QuietFaultingInstruction[ProbeLength] = {0x0f, 0x0b, 0x90, 0x90};

void* HandlerChain() {
    void* head;
    __asm__ __volatile__("movl %%fs:0, %0" : "=r"(head));
    return head;
}

// Writes bytes over the probed instruction, and the probe's own back however
// the test ends.
struct ProbedInstructionPatch {
    unsigned char saved[ProbeLength];
    bool written;
    explicit ProbedInstructionPatch(const unsigned char* bytes) : saved(), written(false) {
        std::memcpy(saved, VectorStateProbeInstruction, sizeof saved);
        written = Write(bytes);
    }
    ~ProbedInstructionPatch() {
        if (written) {
            EXPECT_TRUE(Write(saved));
        }
    }
    static bool Write(const unsigned char* bytes) {
        void* target = const_cast<unsigned char*>(VectorStateProbeInstruction);
        DWORD oldProtection = 0;
        if (!VirtualProtect(target, ProbeLength, PAGE_EXECUTE_READWRITE, &oldProtection)) {
            return false;
        }
        std::memcpy(target, bytes, ProbeLength);
        DWORD unused = 0;
        const BOOL restored = VirtualProtect(target, ProbeLength, oldProtection, &unused);
        return FlushInstructionCache(GetCurrentProcess(), target, ProbeLength) && restored;
    }
};

// A frame of the thread's chain, laid out as the system reads it.
struct ExceptionFrame {
    ExceptionFrame* next;
    void* handler;
};

// Where inside the probed instruction a breakpoint ran; -1 for none.
volatile int strayBreakpointAt = -1;

// Catches a breakpoint inside the probed instruction, which the probe's own
// handler passes on, and goes on right after the instruction, where the
// probe should have resumed. (The address a breakpoint is reported at is the
// int3's own, or the byte after it.)
extern "C" EXCEPTION_DISPOSITION __cdecl CatchStrayBreakpoint(EXCEPTION_RECORD* record, void*, CONTEXT* context,
                                                              void*) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(VectorStateProbeInstruction);
    const uintptr_t end = start + ProbeLength;
    const uintptr_t at = reinterpret_cast<uintptr_t>(record->ExceptionAddress);
    if ((record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) != 0 ||
        record->ExceptionCode != EXCEPTION_BREAKPOINT || at < start || at > end) {
        return ExceptionContinueSearch;
    }
    strayBreakpointAt = static_cast<int>(at - start);
    context->Eip = static_cast<DWORD>(end);
    return ExceptionContinueExecution;
}

// Puts CatchStrayBreakpoint on the thread's chain, behind the frame that the
// probe puts in front of it, and takes it off again.
struct StrayBreakpointFrame {
    volatile ExceptionFrame frame;
    ExceptionFrame* previous;
    StrayBreakpointFrame() : frame(), previous(nullptr) {
        strayBreakpointAt = -1;
        __asm__ __volatile__("movl %%fs:0, %0" : "=r"(previous));
        frame.next = previous;
        frame.handler = reinterpret_cast<void*>(&CatchStrayBreakpoint);
        __asm__ __volatile__("movl %0, %%fs:0" : : "r"(&frame) : "memory");
    }
    ~StrayBreakpointFrame() { __asm__ __volatile__("movl %0, %%fs:0" : : "r"(previous) : "memory"); }
};

struct ProbeCase {
    const char* name;
    const unsigned char* instruction;
    bool expectSaved;
};

// The faulting row first, so the next row also shows a fault is not
// remembered from one probe to the next.
const ProbeCase kProbeCases[] = {
    {"the instruction faults, as on Windows 95 and NT 4.0", FaultingInstruction, false},
    {"the SSE2 instruction runs, as on this system", Sse2Instruction, true},
};

TEST(VectorStateProbe, AnswersWhetherTheInstructionRanAndKeepsTheHandlerChain) {
    ASSERT_EQ(0, std::memcmp(Sse2Instruction, VectorStateProbeInstruction, ProbeLength))
        << "the label is not at the probed instruction";
    ASSERT_TRUE(CpuHasSse2()) << "on a CPU without SSE2 the probe runs nothing";
    for (const ProbeCase& c : kProbeCases) {
        ProbedInstructionPatch patch(c.instruction);
        ASSERT_TRUE(patch.written) << c.name;
        StrayBreakpointFrame stray;
        void* before = HandlerChain();
        EXPECT_EQ(c.expectSaved, SystemSavesVectorState()) << c.name;
        EXPECT_EQ(before, HandlerChain()) << c.name;
        EXPECT_EQ(-1, strayBreakpointAt) << c.name << ": the probe resumed inside the probed instruction, at its byte "
                                         << strayBreakpointAt << ", not after its " << ProbeLength << " bytes";
    }
}

// CPUID and XGETBV read here, not through the engine.
void Cpuid(uint32_t leaf, uint32_t (&registers)[4]) {
    __asm__ __volatile__("cpuid"
                         : "=a"(registers[0]), "=b"(registers[1]), "=c"(registers[2]), "=d"(registers[3])
                         : "a"(leaf), "c"(0));
}

uint64_t TestXcr0() {
    uint32_t low = 0, high = 0;
    __asm__ __volatile__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<uint64_t>(high) << 32) | low;
}

CpuidWords WordsReadHere() {
    uint32_t leaf0[4], leaf1[4], leaf7[4] = {0, 0, 0, 0};
    Cpuid(0, leaf0);
    Cpuid(1, leaf1);
    if (leaf0[0] >= 7) {
        Cpuid(7, leaf7);
    }
    return CpuidWords{leaf1[2], leaf1[3], leaf7[1]};
}

struct WindowPathCase {
    const char* name;
    const unsigned char* instruction;
    bool cpuPath;  // false: only the scalar path
};

const WindowPathCase kWindowPathCases[] = {
    {"SSE faults: only the scalar path", QuietFaultingInstruction, false},
    {"SSE runs: the widest path the CPU reports", Sse2Instruction, true},
};

bool sawFirstFrame = false;
RenderPath firstFramePath = RenderPathScalar;

// Called from the request's own loop: once the first frame is drawn, takes
// the path it was drawn on (chosen once, at that frame) and ends the saver
// with a key press.
bool TakeFirstFramePath(HWND saver) {
    if (PatternState.phase == PatternFirstPhase) {
        return false;
    }
    sawFirstFrame = true;
    firstFramePath = ActiveRenderPath();
    return PressKey(saver);
}

// The whole full-screen request, from the dispatcher to its first frame, so
// the probe's answer is seen where the saver draws with it, whichever step
// of the request would choose the path too early.
TEST(VectorStateProbe, TheSaversFirstFrameIsDrawnOnThePathTheProbeAndCpuAllow) {
    const CpuidWords words = WordsReadHere();
    const RenderPath cpuPath = WidestCpuPath(words, TestXcr0);
    // This machine has SSE2; the expected rows say nothing where it does not.
    ASSERT_NE(0u, words.leaf1Edx & (1u << 26)) << "CPUID reports no SSE2";
    for (const WindowPathCase& c : kWindowPathCases) {
        TestWindowsGuard windows;
        ProbedInstructionPatch patch(c.instruction);
        ASSERT_TRUE(patch.written) << c.name;
        ResetSaverRecords();
        // The opposite of what the probe should find, and no path chosen yet,
        // as in a fresh process: a choice made before the probe shows.
        SetVectorStateSaved(!c.cpuPath);
        ResetRenderChoice();
        sawFirstFrame = false;

        const WatchedRequest run = RunWatchedRequest("/s", TakeFirstFramePath);

        EXPECT_EQ(0, run.exitCode) << c.name;
        EXPECT_FALSE(run.backstop) << c.name << ": the key press did not end the saver";
        ASSERT_TRUE(sawFirstFrame) << c.name << ": no frame was drawn";
        EXPECT_EQ(c.cpuPath ? cpuPath : RenderPathScalar, firstFramePath)
            << c.name << std::hex << " (CPUID 1 ecx 0x" << words.leaf1Ecx << " edx 0x" << words.leaf1Edx
            << ", 7 ebx 0x" << words.leaf7Ebx << ")";
    }
    SetVectorStateSaved(true);
    ResetRenderChoice();
}

}  // namespace
