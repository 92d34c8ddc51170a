// The drawing surface as the system reports it back: the colour ramp in the
// palette realized in the saver window's context, in the 8-bit section's
// colour table and on the screen; the 8-bit section as GDI describes it, from
// one pixel to the largest frame; what a presented frame looks like in a real
// window, from the 8-bit section and from the one the screen's format chose;
// and a section that cannot be made, for its size or because the system
// refuses it. (The sections of the screen's own format: surface_format_test.)
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "import_hook.h"
#include "pattern_engine.h"
#include "pattern_surface.h"
#include "saver_test_windows.h"

namespace {

const uint32_t Red = 0xFF0000;  // not in the ramp: marks what the surface did not touch

// A surface of this size made with the host's device context: the 8-bit
// section, or the section the screen's format chooses.
void MakeSurface(HWND host, int width, int height, bool eightBitOnly = true) {
    ResetPatternState();
    SetPatternSize(width, height);
    HDC context = GetDC(host);
    if (eightBitOnly) {
        EightBitSectionsOnly eightBit;
        CreatePatternSurface(context);
    } else {
        CreatePatternSurface(context);
    }
    ReleaseDC(host, context);
}

void Present(HWND host, int width, int height) {
    HDC context = GetDC(host);
    const RECT client = {0, 0, width, height};
    PresentPattern(context, client);
    GdiFlush();
    ReleaseDC(host, context);
}

// What the window's device context held when the program realized its
// palette. The program hands its palette to DeleteObject right after, and
// Wine then destroys it although it stays selected, so this is the moment at
// which the system can still report it.
struct RealizedPalette {
    int calls;
    HWND window;  // whose device context
    std::vector<PALETTEENTRY> entries;
};

RealizedPalette realized;

typedef UINT(WINAPI* RealizePaletteFunction)(HDC);
RealizePaletteFunction realRealizePalette = nullptr;

UINT WINAPI RecordingRealizePalette(HDC context) {
    ++realized.calls;
    realized.window = WindowFromDC(context);
    HPALETTE palette = static_cast<HPALETTE>(GetCurrentObject(context, OBJ_PAL));
    PALETTEENTRY entries[256];
    const UINT count = GetPaletteEntries(palette, 0, 256, entries);
    realized.entries.assign(entries, entries + count);
    return realRealizePalette(context);
}

// Records the program's RealizePalette calls while it lasts; the import is
// given back however the test ends.
struct RecordedRealization {
    ImportRedirection redirection;
    bool installed;
    RecordedRealization()
        : redirection("gdi32.dll", "RealizePalette", reinterpret_cast<void*>(RecordingRealizePalette)),
          installed(redirection.original != nullptr) {
        realized = RealizedPalette{0, NULL, {}};
        realRealizePalette = reinterpret_cast<RealizePaletteFunction>(redirection.original);
    }
    ~RecordedRealization() { realRealizePalette = nullptr; }
    RecordedRealization(const RecordedRealization&) = delete;
    RecordedRealization& operator=(const RecordedRealization&) = delete;
};

// Where the ramp can be seen from outside the program: the palette selected
// in the saver window's device context as it was realized, the colour table
// of its bitmap section, and the pixels on the screen.
enum RampView { PaletteInTheWindowsContext, SectionColourTable, PixelsOnTheScreen };

struct RampViewCase {
    const char* name;
    RampView view;
    BYTE flags;  // peFlags of a palette entry, rgbReserved of a colour-table entry
};

const RampViewCase kRampViews[] = {
    {"palette selected in the window's context", PaletteInTheWindowsContext, PC_NOCOLLAPSE},
    {"section's colour table", SectionColourTable, 0},
    {"pixels on the screen", PixelsOnTheScreen, 0},
};

// Each index's colour as 0x00RRGGBB with the entry's flags in the top byte,
// in index order, as the system reports it for the saver window; as many
// entries as it reports.
std::vector<uint32_t> RampAsSeen(RampView view, HWND window, int size) {
    std::vector<uint32_t> seen;
    if (view == PaletteInTheWindowsContext) {
        for (const PALETTEENTRY& entry : realized.entries) {
            seen.push_back(Rgb(entry.peRed, entry.peGreen, entry.peBlue) | static_cast<uint32_t>(entry.peFlags) << 24);
        }
    } else if (view == SectionColourTable) {
        HDC memory = CreateCompatibleDC(NULL);
        HGDIOBJ replaced = SelectObject(memory, PatternSurface.bitmap);
        RGBQUAD table[256];
        const UINT count = GetDIBColorTable(memory, 0, 256, table);
        SelectObject(memory, replaced);
        DeleteDC(memory);
        for (UINT i = 0; i < count; ++i) {
            seen.push_back(Rgb(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue) |
                           static_cast<uint32_t>(table[i].rgbReserved) << 24);
        }
    } else {
        // A frame whose pixels run through every index, row by row.
        for (int j = 0; j < size; ++j) {
            for (int i = 0; i < size; ++i) {
                PatternState.pixels[j * PatternState.rowStride + i] = static_cast<uint8_t>(j * size + i);
            }
        }
        HDC context = GetDC(window);
        const RECT client = {0, 0, size, size};
        PresentPattern(context, client);
        GdiFlush();
        ReleaseDC(window, context);
        seen = ReadClientPixels(window, size, size);
    }
    return seen;
}

// The saver's own window, made as a preview; the index to colour mapping
// itself is stated once, in RampRgb.
TEST(PatternSurface, RampRunsFromDarkBlueToPaleYellowWhereverTheSystemShowsIt) {
    const int size = 16;  // 256 pixels, one for each index
    ResetSaverProcess();
    HWND host = CreateHostWindow(size, size);
    HWND window = NULL;
    {
        RecordedRealization recorded;
        ASSERT_TRUE(recorded.installed) << "RealizePalette is not imported by the test program";
        EightBitSectionsOnly eightBit;
        window = CreatePreviewSaver(host);
    }
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(1, realized.calls) << "the palette was not realized once";
    EXPECT_EQ(window, realized.window) << "the palette was realized in another window's context";
    ASSERT_NE(nullptr, PatternState.pixels);
    ASSERT_EQ(size, PatternState.rowStride);

    for (const RampViewCase& c : kRampViews) {
        const std::vector<uint32_t> seen = RampAsSeen(c.view, window, size);
        ASSERT_EQ(256u, seen.size()) << c.name;
        EXPECT_EQ(Rgb(0, 0, 100), seen[0] & 0xFFFFFFu) << c.name << ": index 0 is not dark blue";
        EXPECT_EQ(Rgb(255, 255, 100), seen[255] & 0xFFFFFFu) << c.name << ": index 255 is not pale yellow";
        for (int i = 0; i < 256; ++i) {
            const uint32_t expected = RampRgb(static_cast<uint8_t>(i)) | static_cast<uint32_t>(c.flags) << 24;
            if (seen[static_cast<size_t>(i)] != expected) {
                ADD_FAILURE() << c.name << ": index " << i << " is " << std::hex << seen[static_cast<size_t>(i)]
                              << ", expected " << expected;
                break;
            }
        }
    }
    DestroyTestWindow(window);
    DestroyTestWindow(host);
}

struct HeaderCase {
    int width;
    int height;
    LONG rowBytes;
};

const HeaderCase kHeaderCases[] = {
    {320, 240, 320},
    {150, 40, 152},
    {153, 111, 156},
    {1, 1, 4},
    {8191, 1, 8192},
    {1, 8191, 4},
    {8192, 8192, 8192},
};

// The section as GDI describes it: 8 bits per pixel, the frame's size, rows
// of the engine's stride, top row first, and its bits the engine's buffer.
// The expected values are the surface's promise, not its header's fields.
TEST(PatternSurface, SystemDescribesATopDownEightBitSectionOfTheFramesSize) {
    HWND host = CreateHostWindow(16, 16);
    for (const HeaderCase& c : kHeaderCases) {
        MakeSurface(host, c.width, c.height);
        DIBSECTION section;
        ASSERT_EQ(static_cast<int>(sizeof section), GetObjectA(PatternSurface.bitmap, sizeof section, &section))
            << c.width;
        EXPECT_EQ(c.width, section.dsBm.bmWidth) << c.width;
        EXPECT_EQ(c.height, section.dsBm.bmHeight) << c.width;
        EXPECT_EQ(c.rowBytes, section.dsBm.bmWidthBytes) << c.width;
        EXPECT_EQ(c.rowBytes, PatternState.rowStride) << c.width;
        EXPECT_EQ(8, section.dsBm.bmBitsPixel) << c.width;
        EXPECT_EQ(1, section.dsBm.bmPlanes) << c.width;
        EXPECT_EQ(static_cast<void*>(PatternState.pixels), section.dsBm.bmBits) << c.width;
        EXPECT_EQ(c.width, section.dsBmih.biWidth) << c.width;
        EXPECT_EQ(8, section.dsBmih.biBitCount) << c.width;
        EXPECT_EQ(static_cast<DWORD>(BI_RGB), section.dsBmih.biCompression) << c.width;
        EXPECT_EQ(256u, section.dsBmih.biClrUsed) << c.width;

        // GDI reports the height without its sign, so top-down shows in where
        // GDI itself reads the buffer's first byte: the top-left pixel.
        for (int k = 0; k < PatternState.rowStride * c.height; ++k) {
            PatternState.pixels[k] = 128;
        }
        PatternState.pixels[0] = 255;
        HDC memory = CreateCompatibleDC(NULL);
        HGDIOBJ replaced = SelectObject(memory, PatternSurface.bitmap);
        EXPECT_EQ(RGB(255, 255, 100), GetPixel(memory, 0, 0)) << c.width << ": the first byte is not the top left";
        if (c.height > 1) {
            EXPECT_EQ(RGB(128, 128, 100), GetPixel(memory, 0, c.height - 1)) << c.width;
        }
        SelectObject(memory, replaced);
        DeleteDC(memory);
    }
    DestroyTestWindow(host);
}

struct LayoutCase {
    const char* name;
    int width;
    int height;
    bool eightBitOnly;  // else the section the screen's format chooses
};

const LayoutCase kLayoutCases[] = {
    {"150 wide: rows of 152 bytes", 150, 40, true},
    {"151 wide: rows of 152 bytes", 151, 9, true},
    {"153 wide: rows of 156 bytes", 153, 37, true},
    {"4 wide: no padding", 4, 3, true},
    {"150 wide, the screen's format", 150, 40, false},
    {"151 wide, the screen's format", 151, 9, false},
    {"153 wide, the screen's format", 153, 37, false},
    {"4 wide, the screen's format", 4, 3, false},
    {"1 wide, the screen's format", 1, 5, false},
};

// Every buffer byte differs from its neighbours above and beside it, and the
// padding at the end of each row is 255, so a wrong stride, a picture upside
// down or padding shown on the screen all change the pixels read back.
uint8_t LayoutValue(int i, int j) {
    return static_cast<uint8_t>(i * 3 + j * 7);
}

TEST(PatternSurface, PresentedFrameIsTheBufferTopRowFirst) {
    const int margin = 8;
    for (const LayoutCase& c : kLayoutCases) {
        HWND host = CreateHostWindow(c.width + margin, c.height + margin);
        MakeSurface(host, c.width, c.height, c.eightBitOnly);
        ASSERT_NE(nullptr, PatternState.pixels) << c.name;
        const int stride = PatternState.rowStride;
        for (int j = 0; j < c.height; ++j) {
            for (int i = 0; i < stride; ++i) {
                PatternState.pixels[j * stride + i] = i < c.width ? LayoutValue(i, j) : 255;
            }
        }
        FillClient(host, RGB(255, 0, 0));
        Present(host, c.width, c.height);

        const int shownWidth = c.width + margin;
        const std::vector<uint32_t> shown = ReadClientPixels(host, shownWidth, c.height + margin);
        int wrong = 0;
        for (int j = 0; j < c.height + margin; ++j) {
            for (int i = 0; i < shownWidth; ++i) {
                const bool inside = i < c.width && j < c.height;
                const uint32_t expected = inside ? RampRgb(LayoutValue(i, j)) : Red;
                if (shown[j * shownWidth + i] != expected && ++wrong <= 5) {
                    ADD_FAILURE() << c.name << ": pixel " << i << "," << j << " is " << std::hex
                                  << shown[j * shownWidth + i] << ", expected " << expected;
                }
            }
        }
        EXPECT_EQ(0, wrong) << c.name;
        DestroyTestWindow(host);
    }
}

int refusedSections = 0;

HBITMAP WINAPI RefuseSection(HDC, const BITMAPINFO*, UINT, void** bits, HANDLE, DWORD) {
    ++refusedSections;
    if (bits != nullptr) {
        *bits = nullptr;
    }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return NULL;
}

struct FailureCase {
    const char* name;
    int width;
    int height;
    bool refusedBySystem;  // the system is out of memory for any section
};

const FailureCase kFailureCases[] = {
    {"no width", 0, 240, false},
    {"no height", 320, 0, false},
    {"no size at all", 0, 0, false},
    {"more memory than the process has", 40000, 40000, false},
    {"the system refuses the section", 320, 240, true},
};

// The surface for the row's size, made over whatever surface stands there.
void MakeFailingSurface(HWND host, const FailureCase& c) {
    SetPatternSize(c.width, c.height);
    HDC context = GetDC(host);
    if (c.refusedBySystem) {
        // Given back before the screen is read: reading it takes a section too.
        ImportRedirection refused("gdi32.dll", "CreateDIBSection", reinterpret_cast<void*>(RefuseSection));
        ASSERT_NE(nullptr, refused.original) << "CreateDIBSection is not imported by the test program";
        CreatePatternSurface(context);
    } else {
        CreatePatternSurface(context);
    }
    ReleaseDC(host, context);
}

// A surface made before stands ready in each case, and the failed one is made
// over it with nothing reset between them: it must give up the old frame
// buffer, not leave it to be drawn into, and show nothing.
TEST(PatternSurface, SectionThatCannotBeMadeLeavesNoFrameBuffer) {
    const int size = 16;
    HWND host = CreateHostWindow(size, size);
    for (const FailureCase& c : kFailureCases) {
        MakeSurface(host, size, size);
        ASSERT_NE(nullptr, PatternState.pixels) << c.name;
        refusedSections = 0;

        MakeFailingSurface(host, c);
        if (c.refusedBySystem) {
            // The screen's format first, where it is not 8 bits, then the 8-bit one.
            EXPECT_LE(1, refusedSections) << c.name << ": the surface never asked for its section";
        }
        EXPECT_EQ(nullptr, PatternState.pixels) << c.name;
        EXPECT_EQ(NULL, PatternSurface.bitmap) << c.name;

        FillClient(host, RGB(255, 0, 0));
        Present(host, size, size);
        const std::vector<uint32_t> shown = ReadClientPixels(host, size, size);
        for (size_t k = 0; k < shown.size(); ++k) {
            ASSERT_EQ(Red, shown[k]) << c.name << ": pixel " << k << " was drawn";
        }
    }
    DestroyTestWindow(host);
}

}  // namespace
