// Support for the tests of the 95/98 family's password handling: Wine's
// Windows 98 mode, the stand-in system components in the prefix's system
// directory, and the system's settings those tests change and put back.
// Saver processes are started and watched through program_support.h, which
// comes with this header.
#pragma once

#include <windows.h>

#include <string>

#include "program_support.h"

// The main() of each password test program: runs its tests in Wine's
// Windows 98 mode, where GetVersionExA reports the 95/98 family as that system
// would. Wine reads the version a program sees as the program starts, so a
// program not yet in that mode sets it for its own file name, runs itself
// again, ends with the rerun's exit code and clears the setting; the rerun
// runs the tests. With standInChanger the rerun also takes the stand-in
// MPR.DLL instead of Wine's own, which Wine decides at start too.
int RunTestsInWin98Mode(int argc, char** argv, bool standInChanger);

// The system's belief that a protected saver is up, as this process sees it.
// Wine caches the value in each process once read, so what another process
// sets is seen only through the Fresh forms, which ask a new process.
BOOL RunningState();
void SetRunningState(BOOL running);
BOOL FreshRunningState();
void SetFreshRunningState(BOOL running);

// "ScreenSaveUsePassword": removed, or written with the given type and bytes.
void RemovePasswordSetting();
void WritePasswordSetting(DWORD type, const void* data, DWORD size);
void WritePasswordSetting(DWORD value);

std::string SystemDirectoryPath(const char* fileName);
std::string FixturePath(const char* fileName);
// Copies a fixture into the system directory under the given name; removing
// it afterwards puts back whatever was there before.
void InstallSystemComponent(const char* fixture, const char* systemName);
void RemoveSystemComponent(const char* systemName);

// A fresh, empty directory of the test's own under the temporary directory.
std::string MakeScratchDirectory(const char* name);
void RemoveScratchDirectory(const std::string& path);

// Per-program Wine settings for a copy of the saver under its own file name:
// the Windows version it sees, and whether it takes the stand-in MPR.DLL
// instead of Wine's own.
void SetProgramMode(const char* exeName, bool win98, bool standInChanger);
void ClearProgramMode(const char* exeName);
// This test program's file name, as those settings name a program.
std::string OwnExeName();
