// Start-up: from the process's command line to one request and its exit code.
#pragma once

#include <windows.h>

#include <cstdint>

// Takes the command line, skips the program's name and ends the process with
// the request's result.
void SaverMain();

// TRUE on the Windows 95/98 family, where the saver itself asks the
// password verifier before it closes.
BOOL DetectWin9x();

// Runs the one request named by text; returns the exit code.
int32_t DispatchSaverCommand(HINSTANCE instance, const char* text);
