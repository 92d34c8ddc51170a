// The dispatcher: from the command line after the program's name to one
// request and its exit code. SaverMain, which calls it, is in saver_main.cpp.
#pragma once

#include <windows.h>

#include <cstdint>

// TRUE on the Windows 95/98 family, where the saver itself asks the
// password verifier before it closes.
BOOL DetectWin9x();

// Runs the one request named by text; returns the exit code.
int32_t DispatchSaverCommand(HINSTANCE instance, const char* text);
