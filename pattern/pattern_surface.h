// The drawing surface: Quillmoor's colour ramp, the palette for 256-colour
// displays, and the top-down 8-bit bitmap section whose bits are the
// engine's frame buffer.
#pragma once

#include <windows.h>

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
    RampBitmapInfo bitmapInfo;
    RampLogicalPalette palette;
    HBITMAP bitmap;
};

extern SurfaceRecord PatternSurface;

// Entry i: red i, green i, blue 100.
void BuildColourRamp(RGBQUAD* table);

// Builds the headers and palette for PatternState's size, realizes the
// palette in deviceContext and creates the section. When the section cannot
// be made, PatternState.pixels stays null and no frame is ever drawn.
void CreatePatternSurface(HDC deviceContext);

// Copies the bitmap to the window's origin; does nothing without a bitmap.
void PresentPattern(HDC deviceContext, const RECT& clientRectangle);
