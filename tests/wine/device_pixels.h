// What a device context shows in a rectangle, read back as 0x00RRGGBB with
// the top row first: the one way the tests read pixels, from a window's own
// context or from the screen's.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

// An empty vector for an empty rectangle; zeros, with a test failure added,
// when no bitmap can be made to copy into.
std::vector<uint32_t> ReadDevicePixels(HDC source, int left, int top, int width, int height);
