// The password provider of the Windows 95/98 family: the system's verifier,
// the running state the system keeps for a protected saver, and the
// change-password request. On other Windows SetSaverRunning,
// LoadPasswordVerifier and UnloadPasswordVerifier do nothing.
// ChangeSaverPassword and LoadSystemComponent make no such check: the
// dispatcher keeps the change-password request (/a) off the NT family.
#pragma once

#include <windows.h>

void SetSaverRunning(BOOL running);
void LoadPasswordVerifier();
void UnloadPasswordVerifier();
void ChangeSaverPassword(HWND owner);

// Loads a system component from the system directory only, never through
// the default search order, which would also look beside the program and in
// the current directory.
HMODULE LoadSystemComponent(const char* fileName);
