// The choice of the section's format: the documented answer when the
// surface is made, settled on the window's own pixels where it may be wrong.
// Alone in its file: the comparison build links its own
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
    const ScreenFormat answer = {bits, info.masks[0], info.masks[1], info.masks[2]};
    for (const ScreenFormat* matched : MatchedFormats) {
        if (SameScreenFormat(*matched, answer)) {
            return matched;
        }
    }
    return &IndexedSurfaceFormat;
}

// What GetPixel gives for a colour that a 5-bit field keeps: each channel
// to the 5 bits both 16-bit formats keep of it.
bool ReadsBackAs(COLORREF read, COLORREF written) {
    return read != CLR_INVALID && (read & 0xF8F8F8) == (written & 0xF8F8F8);
}

}  // namespace

bool SurfaceFormatUnsettled(const ScreenFormat& format) {
    return SameScreenFormat(format, HighColour555);
}

// A green of 4 keeps its one bit under a 6-bit field and loses it under a
// 5-bit one. The write goes through the window's own context, so it lands on
// the window's own pixels or nowhere: a part of the window under another
// one is clipped away. So a marker goes first, which either format keeps,
// and only a marker read back shows that writes reach the pixel; the
// probe's red and blue of 0 then show that the probe replaced it. The
// window's first frame covers the pixel right after.
ScreenFormat SettleSurfaceFormat(HDC windowContext, const ScreenFormat& asked) {
    if (!SurfaceFormatUnsettled(asked)) {
        return asked;
    }
    const COLORREF before = GetPixel(windowContext, 0, 0);
    const COLORREF marker = ReadsBackAs(before, RGB(0x80, 0, 0x80)) ? RGB(0x40, 0, 0x40) : RGB(0x80, 0, 0x80);
    if (!SetPixelV(windowContext, 0, 0, marker) || !ReadsBackAs(GetPixel(windowContext, 0, 0), marker) ||
        !SetPixelV(windowContext, 0, 0, RGB(0, 4, 0))) {
        return asked;
    }
    const COLORREF kept = GetPixel(windowContext, 0, 0);
    if (kept == CLR_INVALID || GetRValue(kept) != 0 || GetBValue(kept) != 0) {
        return asked;
    }
    return GetGValue(kept) != 0 ? HighColour565 : HighColour555;
}

bool SameScreenFormat(const ScreenFormat& a, const ScreenFormat& b) {
    return a.bitsPerPixel == b.bitsPerPixel && a.redMask == b.redMask && a.greenMask == b.greenMask &&
           a.blueMask == b.blueMask;
}

ScreenFormat ChooseSurfaceFormat(HDC deviceContext) {
#ifdef QUILLMOOR_INDEXED_SURFACE_ONLY
    (void)deviceContext;
    return IndexedSurfaceFormat;
#else
    if ((GetDeviceCaps(deviceContext, RASTERCAPS) & RC_PALETTE) != 0) {
        return IndexedSurfaceFormat;
    }
    return *AskCompatibleFormat(deviceContext);
#endif
}
