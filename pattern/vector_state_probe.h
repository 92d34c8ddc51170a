// Whether the operating system lets this program use the SSE registers.
#pragma once

// Where the CPU reports SSE2 (CpuHasSse2, which asks cpuid), runs one SSE2
// instruction under an exception frame of its own: where the system has not
// enabled the XMM state, the instruction raises an illegal-instruction fault,
// which the frame catches and steps over. Without SSE2 it runs nothing and
// answers true: the scalar path runs anyway.
bool SystemSavesVectorState();

// The probed instruction, four bytes inside SystemSavesVectorState. Wine
// saves the XMM state whichever Windows it reports, so the probe's fault
// branch is seen only by writing there an instruction of the same length
// that faults everywhere (ud2 and two nops); the label is public for that
// alone and changes nothing in what the probe runs.
extern "C" const unsigned char VectorStateProbeInstruction[];
