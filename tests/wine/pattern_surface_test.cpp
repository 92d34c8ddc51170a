// The drawing surface: the colour ramp as the section and the screen carry
// it, the section's header and row layout, what a presented frame looks like
// in a real window, and a section that cannot be made.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "pattern_engine.h"
#include "pattern_surface.h"
#include "saver_test_windows.h"

namespace {

const uint32_t Red = 0xFF0000;  // not in the ramp: marks what the surface did not touch

// A surface of this size made with the host's device context.
void MakeSurface(HWND host, int width, int height) {
    ResetPatternState();
    SetPatternSize(width, height);
    HDC context = GetDC(host);
    CreatePatternSurface(context);
    ReleaseDC(host, context);
}

void Present(HWND host, int width, int height) {
    HDC context = GetDC(host);
    const RECT client = {0, 0, width, height};
    PresentPattern(context, client);
    GdiFlush();
    ReleaseDC(host, context);
}

RGBQUAD SectionColour(int index) {
    RGBQUAD colour = {};
    HDC memory = CreateCompatibleDC(NULL);
    HGDIOBJ replaced = SelectObject(memory, PatternSurface.bitmap);
    GetDIBColorTable(memory, static_cast<UINT>(index), 1, &colour);
    SelectObject(memory, replaced);
    DeleteDC(memory);
    return colour;
}

const int kRampIndices[] = {0, 1, 99, 100, 127, 128, 200, 254, 255};

TEST(PatternSurface, PaletteIndexShowsAsItsRampColour) {
    const int size = 12;
    HWND host = CreateHostWindow(size, size);
    MakeSurface(host, size, size);
    ASSERT_NE(nullptr, PatternState.pixels);
    EXPECT_EQ(0x300, PatternSurface.palette.version);
    EXPECT_EQ(256, PatternSurface.palette.entryCount);
    RGBQUAD ramp[256];
    BuildColourRamp(ramp);
    for (int i : kRampIndices) {
        EXPECT_EQ(100, ramp[i].rgbBlue) << i;
        EXPECT_EQ(i, ramp[i].rgbGreen) << i;
        EXPECT_EQ(i, ramp[i].rgbRed) << i;
        EXPECT_EQ(0, ramp[i].rgbReserved) << i;

        const PALETTEENTRY& entry = PatternSurface.palette.entries[i];
        EXPECT_EQ(i, entry.peRed) << i;
        EXPECT_EQ(i, entry.peGreen) << i;
        EXPECT_EQ(100, entry.peBlue) << i;
        EXPECT_EQ(PC_NOCOLLAPSE, entry.peFlags) << i;

        const RGBQUAD section = SectionColour(i);
        EXPECT_EQ(Rgb(i, i, 100), Rgb(section.rgbRed, section.rgbGreen, section.rgbBlue)) << "section colour " << i;

        for (int k = 0; k < PatternState.rowStride * size; ++k) {
            PatternState.pixels[k] = static_cast<uint8_t>(i);
        }
        Present(host, size, size);
        const std::vector<uint32_t> shown = ReadClientPixels(host, size, size);
        for (size_t k = 0; k < shown.size(); ++k) {
            ASSERT_EQ(RampRgb(static_cast<uint8_t>(i)), shown[k]) << "index " << i << " at pixel " << k;
        }
    }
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
};

TEST(PatternSurface, HeaderDescribesATopDownEightBitSection) {
    HWND host = CreateHostWindow(16, 16);
    for (const HeaderCase& c : kHeaderCases) {
        MakeSurface(host, c.width, c.height);
        const BITMAPINFOHEADER& header = PatternSurface.bitmapInfo.header;
        EXPECT_EQ(40u, header.biSize) << c.width;
        EXPECT_EQ(c.width, header.biWidth) << c.width;
        EXPECT_EQ(-c.height, header.biHeight) << c.width;
        EXPECT_EQ(1, header.biPlanes) << c.width;
        EXPECT_EQ(8, header.biBitCount) << c.width;
        EXPECT_EQ(static_cast<DWORD>(BI_RGB), header.biCompression) << c.width;
        EXPECT_EQ(0u, header.biSizeImage) << c.width;
        EXPECT_EQ(0, header.biXPelsPerMeter) << c.width;
        EXPECT_EQ(0, header.biYPelsPerMeter) << c.width;
        EXPECT_EQ(256u, header.biClrUsed) << c.width;
        EXPECT_EQ(256u, header.biClrImportant) << c.width;

        DIBSECTION section;
        ASSERT_EQ(static_cast<int>(sizeof section), GetObjectA(PatternSurface.bitmap, sizeof section, &section))
            << c.width;
        EXPECT_EQ(c.rowBytes, section.dsBm.bmWidthBytes) << c.width;
        EXPECT_EQ(c.rowBytes, PatternState.rowStride) << c.width;
        EXPECT_EQ(c.width, section.dsBm.bmWidth) << c.width;
        EXPECT_EQ(8, section.dsBm.bmBitsPixel) << c.width;
        EXPECT_EQ(static_cast<void*>(PatternState.pixels), section.dsBm.bmBits) << c.width;
    }
    DestroyTestWindow(host);
}

struct LayoutCase {
    const char* name;
    int width;
    int height;
};

const LayoutCase kLayoutCases[] = {
    {"150 wide: rows of 152 bytes", 150, 40},
    {"151 wide: rows of 152 bytes", 151, 9},
    {"153 wide: rows of 156 bytes", 153, 37},
    {"4 wide: no padding", 4, 3},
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
        MakeSurface(host, c.width, c.height);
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

struct FailureCase {
    const char* name;
    int width;
    int height;
};

const FailureCase kFailureCases[] = {
    {"no width", 0, 240},
    {"no height", 320, 0},
    {"no size at all", 0, 0},
    {"more memory than the process has", 40000, 40000},
};

// A surface made before stands ready in each case: the failed one must
// replace it, not leave it to be drawn and shown.
TEST(PatternSurface, SectionThatCannotBeMadeLeavesNoFrameBuffer) {
    const int size = 16;
    HWND host = CreateHostWindow(size, size);
    for (const FailureCase& c : kFailureCases) {
        MakeSurface(host, size, size);
        ASSERT_NE(nullptr, PatternState.pixels) << c.name;

        MakeSurface(host, c.width, c.height);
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
