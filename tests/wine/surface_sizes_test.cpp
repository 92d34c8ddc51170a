// The drawing surface at the edges of its sizes and when the bitmap section
// cannot be made: frames land inside the section's bits or nowhere, and
// presenting never fails hard.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "import_hook.h"
#include "pattern_engine.h"
#include "pattern_surface.h"

namespace {

const uint8_t Untouched = 0xA5;

struct SurfaceSizeCase {
    int32_t width;
    int32_t height;
    bool expectBits;  // a section can be made for this size
};

const SurfaceSizeCase kSizes[] = {
    {0, 240, false}, {320, 0, false}, {1, 1, true}, {8191, 1, true}, {1, 8191, true}, {8192, 8192, true},
};

std::string SizeName(const SurfaceSizeCase& c) {
    return std::to_string(c.width) + " x " + std::to_string(c.height);
}

void PrintTo(const SurfaceSizeCase& c, std::ostream* out) {
    *out << SizeName(c);
}

// Something to present into; its size does not matter to the surface.
HWND CreateTarget() {
    return CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 64, 64, NULL, NULL,
                           GetModuleHandleA(NULL), NULL);
}

void StartPattern(int32_t width, int32_t height) {
    ResetPatternState();
    PatternSurface = SurfaceRecord{};
    SetPatternSize(width, height);
    BuildSineTables();
}

size_t FrameBytes() {
    return static_cast<size_t>(PatternState.height) * static_cast<size_t>(PatternState.rowStride);
}

// Past the last row, the rest of the section's last page: nothing of the
// program belongs there, so it must still hold the zeros it was given.
size_t WrittenAfterFrame() {
    MEMORY_BASIC_INFORMATION region;
    const uint8_t* end = PatternState.pixels + FrameBytes();
    if (VirtualQuery(end - 1, &region, sizeof region) == 0) {
        return 0;
    }
    const uint8_t* regionEnd = static_cast<const uint8_t*>(region.BaseAddress) + region.RegionSize;
    size_t written = 0;
    for (const uint8_t* p = end; p < regionEnd; ++p) {
        written += *p != 0 ? 1 : 0;
    }
    return written;
}

size_t WrittenPadding() {
    size_t written = 0;
    for (int32_t j = 0; j < PatternState.height; ++j) {
        const uint8_t* row = PatternState.pixels + static_cast<size_t>(j) * static_cast<size_t>(PatternState.rowStride);
        for (int32_t i = PatternState.width; i < PatternState.rowStride; ++i) {
            written += row[i] != Untouched ? 1 : 0;
        }
    }
    return written;
}

// The last pixel of the frame is the one a write past the end would follow.
uint8_t ExpectedLastPixel() {
    const PatternRecord& s = PatternState;
    const int32_t i = s.width - 1;
    const int32_t j = s.height - 1;
    const uint8_t p = static_cast<uint8_t>(s.phase);
    const uint8_t a = static_cast<uint8_t>(p - s.xTable[s.xOffset + i] + j);
    const uint8_t b = static_cast<uint8_t>(s.yTable[s.yOffset + j] + p + i);
    return static_cast<uint8_t>(a ^ b);
}

class SurfaceSizes : public ::testing::TestWithParam<SurfaceSizeCase> {};

TEST_P(SurfaceSizes, FramesStayInsideTheSectionOrAreNotDrawn) {
    const SurfaceSizeCase c = GetParam();
    StartPattern(c.width, c.height);
    HWND target = CreateTarget();
    ASSERT_NE(static_cast<HWND>(NULL), target);
    HDC dc = GetDC(target);
    CreatePatternSurface(dc);

    if (!c.expectBits) {
        EXPECT_EQ(nullptr, PatternState.pixels) << "an empty size got a frame buffer";
    } else {
        ASSERT_NE(nullptr, PatternState.pixels);
        DIBSECTION section;
        ASSERT_EQ(static_cast<int>(sizeof section), GetObjectA(PatternSurface.bitmap, sizeof section, &section));
        EXPECT_EQ(c.width, section.dsBm.bmWidth);
        EXPECT_EQ(c.height, section.dsBm.bmHeight);
        EXPECT_EQ(PatternState.rowStride, section.dsBm.bmWidthBytes);
        EXPECT_EQ(8, section.dsBm.bmBitsPixel);
        ASSERT_EQ(0u, WrittenAfterFrame()) << "the section's last page was not clean to begin with";
        std::memset(PatternState.pixels, Untouched, FrameBytes());
    }

    const RECT client = {0, 0, c.width, c.height};
    for (int frame = 1; frame <= 3; ++frame) {
        StepPattern();
        PresentPattern(dc, client);
        if (PatternState.pixels != nullptr) {
            const uint8_t last = PatternState.pixels[static_cast<size_t>(c.height - 1) * PatternState.rowStride +
                                                     static_cast<size_t>(c.width - 1)];
            EXPECT_EQ(ExpectedLastPixel(), last) << "frame " << frame;
            EXPECT_EQ(0u, WrittenPadding()) << "frame " << frame << ": bytes past the width were written";
            EXPECT_EQ(0u, WrittenAfterFrame()) << "frame " << frame << ": bytes after the last row were written";
        }
    }
    ReleaseDC(target, dc);
    DestroyWindow(target);
}

INSTANTIATE_TEST_SUITE_P(EdgeSizes, SurfaceSizes, ::testing::ValuesIn(kSizes),
                         [](const ::testing::TestParamInfo<SurfaceSizeCase>& info) {
                             return "W" + std::to_string(info.param.width) + "xH" +
                                    std::to_string(info.param.height);
                         });

HBITMAP WINAPI RefuseSection(HDC, const BITMAPINFO*, UINT, void** bits, HANDLE, DWORD) {
    if (bits != nullptr) {
        *bits = nullptr;
    }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return NULL;
}

// The system out of memory for the section: nothing to draw into, so the
// ticks go by without a frame and presenting does nothing.
TEST(SurfaceWithoutSection, TicksDrawAndPresentNothing) {
    ASSERT_NE(nullptr, ReplaceImportedFunction("gdi32.dll", "CreateDIBSection", reinterpret_cast<void*>(RefuseSection)));
    StartPattern(320, 240);
    HWND target = CreateTarget();
    HDC dc = GetDC(target);
    CreatePatternSurface(dc);

    EXPECT_EQ(nullptr, PatternState.pixels);
    EXPECT_EQ(static_cast<HBITMAP>(NULL), PatternSurface.bitmap);
    const RECT client = {0, 0, 320, 240};
    for (int frame = 0; frame < 3; ++frame) {
        StepPattern();
        PresentPattern(dc, client);
    }
    EXPECT_EQ(PatternFirstPhase + 3, PatternState.phase);
    ReleaseDC(target, dc);
    DestroyWindow(target);
}

}  // namespace
