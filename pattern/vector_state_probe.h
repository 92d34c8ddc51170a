// Whether the operating system lets this program use the SSE registers.
#pragma once

// Runs one SSE2 instruction under an exception frame of its own: where the
// system has not enabled the XMM state, the instruction raises an
// illegal-instruction fault, which the frame catches and steps over.
bool SystemSavesVectorState();
