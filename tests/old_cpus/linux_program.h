// What a 32-bit Linux program without the C library needs around the engine:
// its entry point and exit, output, a file read whole, memory and the report
// of an invalid-opcode fault, all through Linux's i386 system calls
// (linux_program.cpp). Debian's i386 C library itself uses instructions that
// the 486 lacks, so nothing of it may run on an emulated old CPU.
#pragma once

#include <cstddef>
#include <cstdint>

// The program's own start, called by the entry point once the x87 unit is set
// as Windows sets it for a new process. Its result is the exit status.
int OldCpuMain(int argc, char** argv);

void Print(const char* text);
void PrintDecimal(int32_t value);
// Eight hexadecimal digits.
void PrintHex(uint32_t value);

// Reads the whole file into memory from ReserveMemory, with a 0 after its
// last byte. False when it cannot be opened or read.
bool ReadWholeFile(const char* path, char** text, size_t* length);

// A block of a fixed arena, 16-byte aligned; null when the arena is full.
// malloc, which the engine's sine tables call, takes its blocks from here.
void* ReserveMemory(size_t size);

// Hands back every block of the arena at once.
void ReleaseAllMemory();
