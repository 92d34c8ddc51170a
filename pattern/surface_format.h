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
// 5-6-5 or 5-5-5 masks; anything else is IndexedSurfaceFormat. Only the
// documented question is asked, and no pixel is touched. A build with
// QUILLMOOR_INDEXED_SURFACE_ONLY defined keeps the 8-bit section on every
// screen, to compare the two.
ScreenFormat ChooseSurfaceFormat(HDC deviceContext);

// Whether the documented answer may be wrong: Wine gives 5-5-5 for every
// 16-bit screen, 5-6-5 ones too. Only the screen's pixels can settle it.
bool SurfaceFormatUnsettled(const ScreenFormat& format);

// Settles an unsettled answer on the top-left pixel of a window that shows
// and whose frame has not yet covered it, through windowContext, the
// window's own device context: 5-6-5 where that pixel keeps a sixth bit of
// green, 5-5-5 where it does not. Any other answer, and one whose pixel
// cannot be both written and read back (hidden under another window, a
// screen that drops the write), stays as it is.
ScreenFormat SettleSurfaceFormat(HDC windowContext, const ScreenFormat& asked);

bool SameScreenFormat(const ScreenFormat& a, const ScreenFormat& b);
