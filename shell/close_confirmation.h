// Asking the system's password verifier before a full-screen saver closes.
#pragma once

#include <windows.h>

#include <cstdint>

// TRUE lets a WM_CLOSE go on to destroy the window.
BOOL ConfirmSaverClose(HWND window);

// The retry rule on its own: a verifier that returned at lastCheck is not
// asked again before PasswordRetryInterval has passed, modulo 2^32.
bool PasswordRetryTooSoon(uint32_t now, uint32_t lastCheck);
