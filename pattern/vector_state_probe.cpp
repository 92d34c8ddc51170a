// Whether the operating system lets this program use the SSE registers,
// asked of the system by running one SSE2 instruction.
#include "vector_state_probe.h"

#include <windows.h>

#include "cpu_features.h"

namespace {

// The system's own registration record on the thread's chain at fs:[0].
struct ProbeFrame {
    ProbeFrame* next;
    void* handler;
};

volatile bool probeFaulted = false;

// pxor %xmm0, %xmm0, written as bytes so the file needs no SSE2 code
// generation: the probe must build and run on CPUs without it.
const DWORD ProbeInstructionLength = 4;

extern "C" EXCEPTION_DISPOSITION __cdecl ProbeHandler(EXCEPTION_RECORD* record, void*, CONTEXT* context,
                                                      void*) {
    if ((record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) != 0 ||
        record->ExceptionCode != EXCEPTION_ILLEGAL_INSTRUCTION) {
        return ExceptionContinueSearch;
    }
    probeFaulted = true;
    context->Eip += ProbeInstructionLength;
    return ExceptionContinueExecution;
}

}  // namespace

__attribute__((noinline)) bool SystemSavesVectorState() {
    if (!CpuHasSse2()) {
        // Nothing to probe, and the probe's bytes would be an MMX instruction
        // there, which leaves the x87 unit unusable: the scalar path runs anyway.
        return true;
    }
    volatile ProbeFrame frame;
    ProbeFrame* previous;
    __asm__ __volatile__("movl %%fs:0, %0" : "=r"(previous));
    frame.next = previous;
    frame.handler = reinterpret_cast<void*>(&ProbeHandler);
    probeFaulted = false;
    __asm__ __volatile__("movl %0, %%fs:0" : : "r"(&frame) : "memory");
    __asm__ __volatile__(
        ".globl _VectorStateProbeInstruction\n"
        "_VectorStateProbeInstruction:\n\t"
        ".byte 0x66, 0x0f, 0xef, 0xc0"
        :
        :
        : "memory");
    __asm__ __volatile__("movl %0, %%fs:0" : : "r"(previous) : "memory");
    return !probeFaulted;
}
