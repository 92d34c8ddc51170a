// The colour ramp, the palette and the bitmap section, made at creation and
// made again for a display change, and the copy of each frame into the window.
#include "pattern_surface.h"

#include <cstdlib>

#include "frame_render.h"
#include "pattern_engine.h"
#include "surface_format.h"

SurfaceRecord PatternSurface = {};

namespace {

const BYTE RampBlue = 100;
const WORD LogicalPaletteVersion = 0x300;  // every LOGPALETTE's; no header names it

void FillBitmapHeader(BITMAPINFOHEADER& header) {
    ZeroMemory(&header, sizeof header);
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = PatternState.width;
    // Negative height: rows run top-down, as the engine writes them. The size
    // is never negative, but -|height| keeps the section top-down even if it
    // were, where -height would turn it upside down.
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

// The palette must stay selected in the window's own device context
// (CS_OWNDC) for every later frame; the program keeps no handle to it.
// DeleteObject comes while it is still selected: Windows does not destroy an
// object that a device context holds, so the palette lives on in that
// context, which never deselects it, until the process ends. Wine destroys
// it at once; a display of more than 256 colours uses no palette, so no frame
// drawn there depends on it.
void RealizeRampPalette(HDC deviceContext) {
    HPALETTE palette = CreatePalette(reinterpret_cast<LOGPALETTE*>(&PatternSurface.palette));
    if (palette == NULL) {
        return;
    }
    SelectPalette(deviceContext, palette, FALSE);
    RealizePalette(deviceContext);
    DeleteObject(palette);
}

// A section in the screen's format, which StepPattern draws each frame into
// (the section is its screen target), and the engine's frame buffer beside
// it, for a frame put there otherwise, which PresentPattern turns into the
// section's pixels. False,
// with nothing left made, when either cannot be had (a 4K 32-bit section is
// 33 MB), and on a CPU that draws on the scalar path: every CPU of the 95/98
// years, where the system's conversion of the 8-bit section on the copy
// costs less than the saver's own pass and a copy of twice or four times the
// bytes (bench/README.md, "A 640 × 480 frame on a 66 MHz 486").
bool CreateScreenSection(HDC deviceContext, const ScreenFormat& format, const RGBQUAD* colours) {
    if (ActiveRenderPath() == RenderPathScalar) {
        return false;
    }
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info;
    // The 8-bit section's header, less its colour table.
    info.header = PatternSurface.bitmapInfo.header;
    info.header.biBitCount = static_cast<WORD>(format.bitsPerPixel);
    info.header.biClrUsed = 0;
    info.header.biClrImportant = 0;
    if (format.bitsPerPixel == 16) {
        info.header.biCompression = BI_BITFIELDS;
        info.masks[0] = format.redMask;
        info.masks[1] = format.greenMask;
        info.masks[2] = format.blueMask;
    }
    void* bits = NULL;
    HBITMAP section =
        CreateDIBSection(deviceContext, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, NULL, 0);
    if (section == NULL) {
        return false;
    }
    const size_t frameBytes = static_cast<size_t>(PatternState.rowStride) * static_cast<size_t>(PatternState.height);
    // Cleared, as the 8-bit section's bits are: a frame never drawn (its
    // tables could not be had) shows as index 0 either way.
    uint8_t* frame = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, frameBytes));
    if (frame == nullptr) {
        DeleteObject(section);
        return false;
    }
    ScreenRamp& ramp = PatternSurface.screenRamp;
    ramp.bytesPerPixel = format.bitsPerPixel >> 3;
    for (int i = 0; i < RampColours; ++i) {
        ramp.values[i] = ScreenValue(colours[i].rgbRed, colours[i].rgbGreen, colours[i].rgbBlue, format);
    }
    FitRampFields(ramp, format);
    PatternSurface.format = format;
    PatternSurface.bitmap = section;
    PatternSurface.screenPixels = static_cast<uint8_t*>(bits);
    // Rows of a section are whole 32-bit words.
    PatternSurface.screenRowStride = (PatternState.width * ramp.bytesPerPixel + 3) & ~3;
    PatternState.pixels = frame;
    SetScreenTarget(PatternSurface.screenPixels, PatternSurface.screenRowStride, ramp);
    return true;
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
    CreatePatternSurfaceInFormat(deviceContext, ChooseSurfaceFormat(deviceContext));
}

void CreatePatternSurfaceInFormat(HDC deviceContext, const ScreenFormat& format) {
    FillBitmapHeader(PatternSurface.bitmapInfo.header);
    // The ramp is made once, in a table of its own, and both the section's
    // colour table and the palette are filled from that one copy, so the two
    // can never disagree; BuildColourRamp knows nothing of either record.
    RGBQUAD scratch[RampColours];
    BuildColourRamp(scratch);
    for (int i = 0; i < RampColours; ++i) {
        PatternSurface.bitmapInfo.colours[i] = scratch[i];
    }
    FillLogicalPalette(scratch);
    RealizeRampPalette(deviceContext);

    ClearScreenTarget();
    if (format.bitsPerPixel != 8 && CreateScreenSection(deviceContext, format, scratch)) {
        return;
    }
    PatternSurface.format = IndexedSurfaceFormat;
    PatternSurface.screenPixels = nullptr;
    void* bits = NULL;
    PatternSurface.bitmap = CreateDIBSection(deviceContext, reinterpret_cast<BITMAPINFO*>(&PatternSurface.bitmapInfo),
                                             DIB_RGB_COLORS, &bits, NULL, 0);
    PatternState.pixels = PatternSurface.bitmap != NULL ? static_cast<uint8_t*>(bits) : nullptr;
}

// Only a frame buffer that is not the section's own bits came from the heap.
void ReleasePatternSurface(HDC deviceContext) {
    if (PatternSurface.screenPixels != nullptr) {
        HeapFree(GetProcessHeap(), 0, PatternState.pixels);
    }
    if (PatternSurface.bitmap != NULL) {
        DeleteObject(PatternSurface.bitmap);
    }
    PatternSurface.bitmap = NULL;
    PatternSurface.screenPixels = nullptr;
    PatternState.pixels = nullptr;
    ClearScreenTarget();
    // The ramp's palette is still selected in the window's own context: the
    // stock palette takes its place, and the ramp's is deleted now that no
    // context holds it. Where the system already deleted it on deselection,
    // the call fails harmlessly.
    HPALETTE ramp = SelectPalette(deviceContext, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    if (ramp != NULL && ramp != static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE))) {
        DeleteObject(ramp);
    }
}

void PresentPattern(HDC deviceContext, const RECT& clientRectangle) {
    if (PatternSurface.bitmap == NULL || deviceContext == NULL) {
        return;
    }
    HDC memory = CreateCompatibleDC(NULL);
    if (memory == NULL) {
        return;
    }
    // A frame that StepPattern drew is in the section already; any other
    // (none drawn yet, or one put into the frame buffer otherwise) is turned
    // into the screen's pixels here.
    if (PatternSurface.screenPixels != nullptr && !(ScreenTargetInUse() && ScreenTarget.current)) {
        ConvertPatternFrame(PatternSurface.screenPixels, PatternSurface.screenRowStride, PatternSurface.screenRamp);
    }
    ScreenTarget.current = false;
    HGDIOBJ replaced = SelectObject(memory, PatternSurface.bitmap);
    // Always from the window's origin: left and top of the rectangle are not used.
    BitBlt(deviceContext, 0, 0, clientRectangle.right, clientRectangle.bottom, memory, 0, 0, SRCCOPY);
    SelectObject(memory, replaced);
    DeleteDC(memory);
}
