// Programs started and watched from outside by the tests: the shipped saver
// and the fixtures, with this thread's messages pumped while it waits, and
// what the screen shows of their windows.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A started program; CloseProgram ends one still running and frees the handles.
struct StartedProgram {
    HANDLE process;
    DWORD id;
};
// With an output handle, the program's standard output and error go there.
StartedProgram StartProgram(const std::string& path, const std::string& arguments,
                            const std::string& directory = std::string(), HANDLE output = NULL);
// Pumps this thread's messages while it waits; STILL_ACTIVE when the wait ran out.
DWORD WaitForExit(const StartedProgram& program, DWORD timeoutMs);
void CloseProgram(StartedProgram& program);
// Pumps messages and asks done() every few milliseconds until it answers
// true (true), or the time runs out or the program ends first (false). An end
// is reported as a failure with the program's exit code, naming what was
// awaited: "ended with 0 before its window appeared".
bool PollWhileRunning(const StartedProgram& program, DWORD timeoutMs, const char* awaited,
                      const std::function<bool()>& done);
// The first visible window of the program with that class and title, or NULL
// when none appeared in time or the program ended first.
HWND WaitForProgramWindow(const StartedProgram& program, const char* className, const char* title,
                          DWORD timeoutMs);

// Runs a console program to its end and returns what it printed. Its exit
// code goes to *exitCode; STILL_ACTIVE when it had to be ended at the timeout.
std::string RunForOutput(const std::string& path, const std::string& arguments, DWORD timeoutMs,
                         DWORD* exitCode);

// What the screen shows inside the rectangle (screen coordinates), as
// 0x00RRGGBB, top row first.
std::vector<uint32_t> ReadScreenPixels(const RECT& area);

// True when the window still exists, is visible, and what the screen shows
// of it changes twice within the time given: the program behind it is alive
// and drew a frame after the call began. (The first change may be a frame
// drawn before the call that reached the screen late.) Messages are pumped
// while it looks.
bool WindowKeepsDrawing(HWND window, DWORD timeoutMs);
