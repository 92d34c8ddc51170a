// The saver window: its class, the full-screen and preview modes and the
// message loop. Its procedure is in saver_window_proc.h.
#pragma once

#include <windows.h>

#include <cstdint>

// Runs full screen when parent is NULL, else as a preview child of parent.
// Returns the exit code: the quit message's wParam, 0 when a full-screen saver
// was already running, -1 when no window could be made or the loop failed.
int32_t RunSaverWindow(HWND parent);

// Registers "WindowsScreenSaverClass"; returns FALSE when that fails.
BOOL RegisterSaverClass();

// The clip box of the screen's device context: the virtual screen, which the
// full-screen window covers. Of no area when it cannot be read.
RECT ScreenClipBox();
