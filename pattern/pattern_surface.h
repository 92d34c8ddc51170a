// The drawing surface: Quillmoor's colour ramp, the palette for 256-colour
// displays, and the top-down bitmap section copied to the window: on a
// true-colour screen, where the CPU has SSE2, one in the screen's own format,
// which each frame's indices are turned into, and elsewhere the 8-bit section
// whose bits are the engine's frame buffer.
#pragma once

#include <windows.h>

#include "screen_pixels.h"

const int RampColours = 256;

// Laid out as a BITMAPINFO with a full colour table.
struct RampBitmapInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colours[RampColours];
};

// Laid out as a LOGPALETTE with room for the whole ramp.
struct RampLogicalPalette {
    WORD version;
    WORD entryCount;
    PALETTEENTRY entries[RampColours];
};

struct SurfaceRecord {
    RampBitmapInfo bitmapInfo;  // the 8-bit section's, filled on every screen
    RampLogicalPalette palette;
    HBITMAP bitmap;
    // The section's pixels: IndexedSurfaceFormat when the bitmap is the 8-bit
    // section, else the screen's format, with the ramp in it and the
    // section's bits, which the frame's indices are turned into.
    ScreenFormat format;
    ScreenRamp screenRamp;
    uint8_t* screenPixels;
    int32_t screenRowStride;
};

extern SurfaceRecord PatternSurface;

// Entry i: red i, green i, blue 100.
void BuildColourRamp(RGBQUAD* table);

// Builds the headers and palette for PatternState's size, realizes the
// palette in deviceContext and creates the section in the format
// ChooseSurfaceFormat gives, with a frame buffer of its own for the engine;
// when that section or buffer cannot be made, or the frame is drawn on the
// scalar path, the 8-bit section instead. When
// no section can be made, PatternState.pixels stays null and no frame is ever
// drawn.
void CreatePatternSurface(HDC deviceContext);

// The same, in the format given rather than the one ChooseSurfaceFormat
// gives: for a format settled after the surface was first made.
void CreatePatternSurfaceInFormat(HDC deviceContext, const ScreenFormat& format);

// Gives back what CreatePatternSurface made: the section, the engine's frame
// buffer where it is not the section's bits, and the ramp's palette in
// deviceContext, the window's own; PatternState.pixels is then null. For a
// surface made again: at another size, or in another format.
void ReleasePatternSurface(HDC deviceContext);

// Where the section has the screen's format and StepPattern has not drawn
// the frame into it already, turns the frame buffer into the screen's
// format; then copies the bitmap to the window's origin. Does nothing
// without a bitmap.
void PresentPattern(HDC deviceContext, const RECT& clientRectangle);
