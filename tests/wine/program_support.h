// Programs started and watched from outside by the tests: the shipped saver
// and the fixtures, with this thread's messages pumped while it waits, and
// what the screen shows of their windows.
#pragma once

#include <windows.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// A started program; CloseProgram ends one still running and frees the handles.
struct StartedProgram {
    HANDLE process;
    DWORD id;
};
// With an output handle, the program's standard output and error go there;
// with an input handle too, its standard input comes from there.
StartedProgram StartProgram(const std::string& path, const std::string& arguments,
                            const std::string& directory = std::string(), HANDLE output = NULL,
                            HANDLE input = NULL);
// Pumps this thread's messages while it waits; STILL_ACTIVE when the wait ran out.
DWORD WaitForExit(const StartedProgram& program, DWORD timeoutMs);
void CloseProgram(StartedProgram& program);
// Pumps messages for the given time.
void PumpFor(DWORD milliseconds);
// The first visible window of the program with that class and title, or NULL.
HWND WaitForProgramWindow(const StartedProgram& program, const char* className, const char* title,
                          DWORD timeoutMs);

// Runs a console program to its end and returns what it printed. Its exit
// code goes to *exitCode; STILL_ACTIVE when it had to be ended at the timeout.
std::string RunForOutput(const std::string& path, const std::string& arguments, DWORD timeoutMs,
                         DWORD* exitCode);

// The fixture window_probe watching every window created on the desktop,
// from any process, for as long as the watch runs: a window that came and
// went between two looks is still seen. It prints into a file, and its
// standard input is a pipe held here: closing it stops the watch.
struct WindowWatch {
    StartedProgram program;
    HANDLE output;
    HANDLE stopPipe;
    std::string outputPath;
};
// Starts the watch and waits until it listens; false (with a test failure)
// when it does not.
bool StartWindowWatch(const std::string& probePath, WindowWatch* watch);
// The windows of the class that the watch has seen created so far, each once.
std::set<std::string> WatchedWindows(const WindowWatch& watch, const char* className);
void StopWindowWatch(WindowWatch* watch);

// What the screen shows inside the rectangle (screen coordinates), as
// 0x00RRGGBB, top row first.
std::vector<uint32_t> ReadScreenPixels(const RECT& area);

// True when the window still exists, is visible, and what the screen shows
// of it changes twice within the time given: the program behind it is alive
// and drew a frame after the call began. (The first change may be a frame
// drawn before the call that reached the screen late.) Messages are pumped
// while it looks.
bool WindowKeepsDrawing(HWND window, DWORD timeoutMs);
