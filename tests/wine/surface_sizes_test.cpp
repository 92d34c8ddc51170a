// The drawing surface at the edges of its sizes and when the bitmap section
// cannot be made: frames land inside the section's bits or nowhere, and
// presenting never fails hard.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "edge_sizes.h"
#include "frame_difference.h"
#include "import_hook.h"
#include "pattern_engine.h"
#include "pattern_surface.h"
#include "plain_frame.h"
#include "saver_test_windows.h"

namespace {

const uint8_t Untouched = 0xA5;
const uint32_t Red = 0xFF0000;  // not in the ramp: marks what presenting did not touch

// Something to present into; its size does not matter to the surface.
const int TargetSize = 64;

void StartPattern(int32_t width, int32_t height) {
    ResetPatternState();
    PatternSurface = SurfaceRecord{};
    SetPatternSize(width, height);
    BuildSineTables();
}

// The program keeps its section and tables to the end of the process; the
// tests make one of each per case, so each case gives its own back.
void EndPattern() {
    if (PatternSurface.bitmap != NULL) {
        DeleteObject(PatternSurface.bitmap);
    }
    std::free(PatternState.xTable);
    std::free(PatternState.yTable);
    PatternSurface = SurfaceRecord{};
    ResetPatternState();
}

// Past the last row, the rest of the section's last page: nothing of the
// program belongs there, so it must still hold the zeros it was given.
size_t WrittenAfterFrame() {
    MEMORY_BASIC_INFORMATION region;
    const uint8_t* end = PatternState.pixels + FrameBytes(PatternState);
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

class SurfaceSizes : public ::testing::TestWithParam<EdgeSizeCase> {
protected:
    void TearDown() override { EndPattern(); }
};

// Each frame in the section's bits is held against the frame drawn pixel by
// pixel into a buffer marked the same way, padding at the ends of rows included.
TEST_P(SurfaceSizes, FramesStayInsideTheSectionOrAreNotDrawn) {
    const EdgeSizeCase c = GetParam();
    StartPattern(c.width, c.height);
    HWND target = CreateHostWindow(TargetSize, TargetSize);
    ASSERT_NE(static_cast<HWND>(NULL), target);
    HDC dc = GetDC(target);
    CreatePatternSurface(dc);

    const size_t bytes = FrameBytes(PatternState);
    if (IsEmptySize(c)) {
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
        std::memset(PatternState.pixels, Untouched, bytes);
    }

    std::vector<uint8_t> expected(bytes, Untouched);
    const RECT client = {0, 0, c.width, c.height};
    for (int frame = 1; frame <= 3; ++frame) {
        StepPattern();
        PresentPattern(dc, client);
        if (PatternState.pixels != nullptr) {
            DrawPlainFrame(PatternState, expected.data());
            const std::string difference =
                FirstFrameDifference(PatternState.pixels, expected.data(), bytes, 0, PatternState.rowStride);
            EXPECT_TRUE(difference.empty()) << "frame " << frame << ": " << difference;
            EXPECT_EQ(0u, WrittenAfterFrame()) << "frame " << frame << ": bytes after the last row were written";
        }
    }
    ReleaseDC(target, dc);
    DestroyTestWindow(target);
}

INSTANTIATE_TEST_SUITE_P(EdgeSizes, SurfaceSizes, ::testing::ValuesIn(kEdgeSizes), EdgeSizeTestName);

typedef HBITMAP(WINAPI* CreateSectionFunction)(HDC, const BITMAPINFO*, UINT, void**, HANDLE, DWORD);

int refusedSections = 0;

HBITMAP WINAPI RefuseSection(HDC, const BITMAPINFO*, UINT, void** bits, HANDLE, DWORD) {
    ++refusedSections;
    if (bits != nullptr) {
        *bits = nullptr;
    }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return NULL;
}

// The system refuses every bitmap section while this lasts; the program's
// import is given back however the test ends, so the cases after it get
// their sections.
struct RefusedSections {
    ImportRedirection redirection;
    CreateSectionFunction real;
    RefusedSections()
        : redirection("gdi32.dll", "CreateDIBSection", reinterpret_cast<void*>(RefuseSection)),
          real(reinterpret_cast<CreateSectionFunction>(redirection.original)) {}
    RefusedSections(const RefusedSections&) = delete;
    RefusedSections& operator=(const RefusedSections&) = delete;
};

// The system out of memory for the section: nothing to draw into, so the
// ticks go by without a frame and presenting leaves the window as it was.
TEST(SurfaceWithoutSection, TicksDrawAndPresentNothing) {
    const int32_t width = 320;
    const int32_t height = 240;
    HWND target = CreateHostWindow(width, height);
    ASSERT_NE(static_cast<HWND>(NULL), target);
    HDC dc = GetDC(target);
    {
        RefusedSections refused;
        ASSERT_NE(nullptr, refused.real) << "CreateDIBSection is not imported by the test program";
        refusedSections = 0;
        StartPattern(width, height);
        CreatePatternSurface(dc);
        EXPECT_EQ(1, refusedSections) << "the surface never asked for its section";
        EXPECT_EQ(nullptr, PatternState.pixels);
        EXPECT_EQ(static_cast<HBITMAP>(NULL), PatternSurface.bitmap);

        FillClient(target, RGB(255, 0, 0));
        const RECT client = {0, 0, width, height};
        for (int frame = 0; frame < 3; ++frame) {
            StepPattern();
            PresentPattern(dc, client);
        }
        GdiFlush();
        EXPECT_EQ(PatternFirstPhase + 3, PatternState.phase);
        EndPattern();
    }
    // Read with the import given back: the copy of the window is a section too.
    const std::vector<uint32_t> shown = ReadClientPixels(target, width, height);
    for (size_t k = 0; k < shown.size(); ++k) {
        ASSERT_EQ(Red, shown[k]) << "pixel " << k << " was drawn";
    }
    // And the same surface gets its section again.
    StartPattern(width, height);
    CreatePatternSurface(dc);
    EXPECT_NE(nullptr, PatternState.pixels) << "no section after the refusal ended";
    EndPattern();
    ReleaseDC(target, dc);
    DestroyTestWindow(target);
}

}  // namespace
