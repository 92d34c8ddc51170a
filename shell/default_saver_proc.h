// The inner window procedure: the rules that close the saver, the password
// confirmation of a close, and the AutoPlay answer.
#pragma once

#include <windows.h>

#include <cstdint>

LRESULT CALLBACK DefaultSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// TRUE lets a WM_CLOSE go on to destroy the window.
BOOL ConfirmSaverClose(HWND window);

// The retry rule on its own: a verifier that returned at lastCheck is not
// asked again before PasswordRetryInterval has passed, modulo 2^32.
bool PasswordRetryTooSoon(uint32_t now, uint32_t lastCheck);
