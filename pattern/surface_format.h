// Which pixels the saver's bitmap section holds: the screen's own, where the
// saver can write them, so that each frame reaches the screen unconverted;
// else the palette indices of the 8-bit section.
#pragma once

#include <windows.h>

#include "screen_pixels.h"

// The 8-bit section with its colour table: palette screens, and every
// screen whose format the saver cannot match.
const ScreenFormat IndexedSurfaceFormat = {8, 0, 0, 0};

// Asks the system for the format of the screen deviceContext draws on: 32
// bits a pixel with the red, green and blue bytes of BI_RGB, or 16 bits with
// 5-6-5 or 5-5-5 masks; anything else is IndexedSurfaceFormat. A build with
// QUILLMOOR_INDEXED_SURFACE_ONLY defined keeps the 8-bit section on every
// screen, to compare the two.
ScreenFormat ChooseSurfaceFormat(HDC deviceContext);
