// The choice of the section's format, asked of the system once, when the
// surface is made. Alone in its file: the comparison build links its own
// copy, compiled to keep the 8-bit section, ahead of this one.
#include "surface_format.h"

namespace {

const ScreenFormat TrueColourFormat = {32, 0x00FF0000, 0x0000FF00, 0x000000FF};
const ScreenFormat HighColour565 = {16, 0xF800, 0x07E0, 0x001F};
const ScreenFormat HighColour555 = {16, 0x7C00, 0x03E0, 0x001F};
// The formats the saver writes itself.
const ScreenFormat* const MatchedFormats[] = {&TrueColourFormat, &HighColour565, &HighColour555};

// The documented question: the format of a bitmap compatible with the
// screen. The first GetDIBits fills in the header, the second the three
// masks that follow it when the format has them. IndexedSurfaceFormat for a
// format the saver does not write.
const ScreenFormat* AskCompatibleFormat(HDC deviceContext) {
    HBITMAP probe = CreateCompatibleBitmap(deviceContext, 1, 1);
    if (probe == NULL) {
        return &IndexedSurfaceFormat;
    }
    // Static: no code to clear it, and the one call a run makes finds it clear.
    static struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
        RGBQUAD rest[256];  // room for a colour table, should the system write one
    } info;
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    BITMAPINFO* asked = reinterpret_cast<BITMAPINFO*>(&info);
    // The same call twice on purpose: the second fills in what the first left out.
    bool answered = true;
    for (int call = 0; call < 2 && answered; ++call) {
        answered = GetDIBits(deviceContext, probe, 0, 1, NULL, asked, DIB_RGB_COLORS) != 0;
    }
    DeleteObject(probe);
    const WORD bits = info.header.biBitCount;
    if (!answered || (bits != 16 && bits != 32)) {
        return &IndexedSurfaceFormat;
    }
    if (info.header.biCompression != BI_BITFIELDS) {
        // What BI_RGB means at 16 and 32 bits a pixel.
        return bits == 16 ? &HighColour555 : &TrueColourFormat;
    }
    for (const ScreenFormat* matched : MatchedFormats) {
        if (matched->bitsPerPixel == bits && matched->redMask == info.masks[0] &&
            matched->greenMask == info.masks[1] && matched->blueMask == info.masks[2]) {
            return matched;
        }
    }
    return &IndexedSurfaceFormat;
}

// Wine answers 5-5-5 for a compatible bitmap on every 16-bit screen, whatever
// the X server's own format, and a section of the wrong one costs more to
// copy than the 8-bit section. So the screen itself is asked too: a green of
// 4 keeps its one bit under a 6-bit field and loses it under a 5-bit one. The
// screen's own context, since the window being made shows nothing yet; its
// top-left pixel is put back at once. A screen that cannot be read leaves
// the documented answer (a pixel read once is taken to read again).
const ScreenFormat* AskScreenGreenBits(const ScreenFormat* asked) {
    HDC screen = GetDC(NULL);
    const COLORREF before = GetPixel(screen, 0, 0);
    if (before != CLR_INVALID) {
        SetPixelV(screen, 0, 0, RGB(0, 4, 0));
        const COLORREF kept = GetPixel(screen, 0, 0);
        SetPixelV(screen, 0, 0, before);
        asked = GetGValue(kept) != 0 ? &HighColour565 : &HighColour555;
    }
    ReleaseDC(NULL, screen);
    return asked;
}

}  // namespace

ScreenFormat ChooseSurfaceFormat(HDC deviceContext) {
#ifdef QUILLMOOR_INDEXED_SURFACE_ONLY
    (void)deviceContext;
    return IndexedSurfaceFormat;
#else
    if ((GetDeviceCaps(deviceContext, RASTERCAPS) & RC_PALETTE) != 0) {
        return IndexedSurfaceFormat;
    }
    const ScreenFormat* asked = AskCompatibleFormat(deviceContext);
    if (asked->bitsPerPixel == 16) {
        asked = AskScreenGreenBits(asked);
    }
    return *asked;
#endif
}
