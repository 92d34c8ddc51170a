#include "pattern_surface.h"

#include <cstdlib>

#include "pattern_engine.h"

SurfaceRecord PatternSurface = {};

namespace {

const BYTE RampBlue = 100;
const WORD LogicalPaletteVersion = 0x300;

void FillBitmapHeader(BITMAPINFOHEADER& header) {
    ZeroMemory(&header, sizeof header);
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = PatternState.width;
    // Negative height: rows run top-down, as the engine writes them.
    header.biHeight = -std::abs(PatternState.height);
    header.biPlanes = 1;
    header.biBitCount = 8;
    header.biCompression = BI_RGB;
    header.biClrUsed = RampColours;
    header.biClrImportant = RampColours;
}

void FillLogicalPalette(const RGBQUAD* colours) {
    PatternSurface.palette.version = LogicalPaletteVersion;
    PatternSurface.palette.entryCount = RampColours;
    for (int i = 0; i < RampColours; ++i) {
        PALETTEENTRY& entry = PatternSurface.palette.entries[i];
        entry.peRed = colours[i].rgbRed;
        entry.peGreen = colours[i].rgbGreen;
        entry.peBlue = colours[i].rgbBlue;
        entry.peFlags = PC_NOCOLLAPSE;
    }
}

// The window's own device context (CS_OWNDC) keeps the palette selected for
// every later frame, so the program can give up its handle at once.
void RealizeRampPalette(HDC deviceContext) {
    HPALETTE palette = CreatePalette(reinterpret_cast<LOGPALETTE*>(&PatternSurface.palette));
    if (palette == NULL) {
        return;
    }
    SelectPalette(deviceContext, palette, FALSE);
    RealizePalette(deviceContext);
    DeleteObject(palette);
}

}  // namespace

void BuildColourRamp(RGBQUAD* table) {
    for (int i = 0; i < RampColours; ++i) {
        table[i].rgbBlue = RampBlue;
        table[i].rgbGreen = static_cast<BYTE>(i);
        table[i].rgbRed = static_cast<BYTE>(i);
        table[i].rgbReserved = 0;
    }
}

void CreatePatternSurface(HDC deviceContext) {
    FillBitmapHeader(PatternSurface.bitmapInfo.header);
    RGBQUAD scratch[RampColours];
    BuildColourRamp(scratch);
    for (int i = 0; i < RampColours; ++i) {
        PatternSurface.bitmapInfo.colours[i] = scratch[i];
    }
    FillLogicalPalette(scratch);
    RealizeRampPalette(deviceContext);

    void* bits = NULL;
    PatternSurface.bitmap = CreateDIBSection(deviceContext, reinterpret_cast<BITMAPINFO*>(&PatternSurface.bitmapInfo),
                                             DIB_RGB_COLORS, &bits, NULL, 0);
    PatternState.pixels = PatternSurface.bitmap != NULL ? static_cast<uint8_t*>(bits) : nullptr;
}

void PresentPattern(HDC deviceContext, const RECT& clientRectangle) {
    if (PatternSurface.bitmap == NULL || deviceContext == NULL) {
        return;
    }
    HDC memory = CreateCompatibleDC(NULL);
    if (memory == NULL) {
        return;
    }
    HGDIOBJ replaced = SelectObject(memory, PatternSurface.bitmap);
    // Always from the window's origin: left and top of the rectangle are not used.
    BitBlt(deviceContext, 0, 0, clientRectangle.right, clientRectangle.bottom, memory, 0, 0, SRCCOPY);
    SelectObject(memory, replaced);
    DeleteDC(memory);
}
