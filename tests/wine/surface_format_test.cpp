// The section's format on the screen the test runs on: which one the surface
// draws its first frame through, keyed by the X server's depth
// (QUILLMOOR_SCREEN, as the wrapper started it, not as the program reads
// it); every index in it against the ramp and against what the same screen
// shows for the 8-bit section; the fall back to the 8-bit section when the
// wide one cannot be made; the documented answer kept where the window's
// pixel cannot be asked; and no pixel written outside the saver's window.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "import_hook.h"
#include "pattern_engine.h"
#include "pattern_surface.h"
#include "pattern_window_proc.h"
#include "saver_test_windows.h"

namespace {

struct ScreenDepthCase {
    int depth;  // the X server's
    WORD bitsPerPixel;
    DWORD compression;
    DWORD masks[3];  // red, green, blue, where the section has them
    // Wine's documented answer, a compatible bitmap's green mask, where it
    // differs from the screen's own (0: it does not): what a saver that
    // cannot ask its window's pixels draws through.
    DWORD documentedGreen;
};

const ScreenDepthCase kScreenDepths[] = {
    {8, 8, BI_RGB, {0, 0, 0}, 0},
    {15, 16, BI_BITFIELDS, {0x7C00, 0x03E0, 0x001F}, 0},
    {16, 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 0x03E0},
    {24, 32, BI_RGB, {0, 0, 0}, 0},
};

// The depth the wrapper gave the X server: the last field of WxHxDEPTH, and
// its default when none was given.
int ScreenDepth() {
    const char* screen = std::getenv("QUILLMOOR_SCREEN");
    if (screen == nullptr || std::strrchr(screen, 'x') == nullptr) {
        return 24;
    }
    return std::atoi(std::strrchr(screen, 'x') + 1);
}

const ScreenDepthCase* ThisScreen() {
    for (const ScreenDepthCase& c : kScreenDepths) {
        if (c.depth == ScreenDepth()) {
            return &c;
        }
    }
    return nullptr;
}

struct ModeCase {
    const char* name;
    bool preview;
};

const ModeCase kModes[] = {{"preview", true}, {"full screen", false}};

// The section that the saver window's first frame goes through, as the
// system describes it.
TEST(SurfaceFormat, ChosenForTheScreensDepth) {
    const ScreenDepthCase* screen = ThisScreen();
    ASSERT_NE(nullptr, screen) << "no row for a screen of depth " << ScreenDepth();
    for (const ModeCase& mode : kModes) {
        SaverFixture fixture(mode.preview);
        ASSERT_NE(static_cast<HWND>(NULL), fixture.window) << mode.name;
        SendMessageA(fixture.window, WM_TIMER, PatternTimerId, 0);
        DIBSECTION section;
        ASSERT_EQ(static_cast<int>(sizeof section), GetObjectA(PatternSurface.bitmap, sizeof section, &section))
            << mode.name;
        EXPECT_EQ(screen->bitsPerPixel, section.dsBmih.biBitCount) << mode.name << ", depth " << screen->depth;
        EXPECT_EQ(screen->compression, section.dsBmih.biCompression) << mode.name << ", depth " << screen->depth;
        if (screen->compression == BI_BITFIELDS) {
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(screen->masks[k], section.dsBitfields[k])
                    << mode.name << ", depth " << screen->depth << ": mask " << k << " (red, green, blue)";
            }
        }
    }
}

// Writes every index once, row by row, into a size x size frame buffer.
void FillWithEveryIndex(uint8_t* pixels, int rowStride, int size) {
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) {
            pixels[j * rowStride + i] = static_cast<uint8_t>(j * size + i);
        }
    }
}

// What this screen shows for each index of an 8-bit section of the ramp,
// made here from the tests' own ramp, as the saver's was before it wrote the
// screen's format: the 256 colours as the window's pixels read them back.
std::vector<uint32_t> ScreenColoursOfTheRamp(HWND window) {
    const int size = 16;
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } info = {};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = size;
    info.header.biHeight = -size;
    info.header.biPlanes = 1;
    info.header.biBitCount = 8;
    info.header.biClrUsed = 256;
    for (int i = 0; i < 256; ++i) {
        const uint32_t rgb = RampRgb(static_cast<uint8_t>(i));
        info.colours[i] = RGBQUAD{static_cast<BYTE>(rgb), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb >> 16), 0};
    }
    HDC context = GetDC(window);
    void* bits = nullptr;
    HBITMAP section =
        CreateDIBSection(context, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, NULL, 0);
    EXPECT_NE(static_cast<HBITMAP>(NULL), section);
    if (section == NULL) {
        ReleaseDC(window, context);
        return std::vector<uint32_t>(256, 0);
    }
    FillWithEveryIndex(static_cast<uint8_t*>(bits), size, size);
    HDC memory = CreateCompatibleDC(context);
    HGDIOBJ replaced = SelectObject(memory, section);
    BitBlt(context, 0, 0, size, size, memory, 0, 0, SRCCOPY);
    GdiFlush();
    SelectObject(memory, replaced);
    DeleteDC(memory);
    DeleteObject(section);
    ReleaseDC(window, context);
    return ReadClientPixels(window, size, size);
}

// Every index once through the saver's own surface: in the section, exactly
// the ramp colour where the section holds 32-bit pixels; on the screen, the
// colour the same screen shows for the 8-bit section.
TEST(SurfaceFormat, EveryIndexShowsAsTheEightBitSectionShowsIt) {
    const int size = 16;
    TestWindowsGuard clear;
    ResetSaverProcess();
    HWND host = CreateHostWindow(size, size);
    HWND window = CreatePreviewSaver(host);
    ASSERT_NE(static_cast<HWND>(NULL), window);
    // The first frame, through the section its format settled on.
    SendMessageA(window, WM_TIMER, PatternTimerId, 0);
    ASSERT_NE(nullptr, PatternState.pixels);
    const std::vector<uint32_t> expected = ScreenColoursOfTheRamp(window);

    FillWithEveryIndex(PatternState.pixels, PatternState.rowStride, size);
    HDC context = GetDC(window);
    const RECT client = {0, 0, size, size};
    PresentPattern(context, client);
    GdiFlush();
    ReleaseDC(window, context);
    const std::vector<uint32_t> shown = ReadClientPixels(window, size, size);
    for (int i = 0; i < 256; ++i) {
        if (shown[static_cast<size_t>(i)] != expected[static_cast<size_t>(i)]) {
            ADD_FAILURE() << "index " << i << " shows as " << std::hex << shown[static_cast<size_t>(i)]
                          << ", the 8-bit section's as " << expected[static_cast<size_t>(i)];
            break;
        }
    }

    DIBSECTION section;
    ASSERT_EQ(static_cast<int>(sizeof section), GetObjectA(PatternSurface.bitmap, sizeof section, &section));
    if (section.dsBmih.biBitCount == 32) {
        const uint8_t* bits = static_cast<const uint8_t*>(section.dsBm.bmBits);
        for (int i = 0; i < 256; ++i) {
            const int j = i / size;
            uint32_t pixel;
            std::memcpy(&pixel, bits + j * section.dsBm.bmWidthBytes + 4 * (i % size), sizeof pixel);
            if (pixel != RampRgb(static_cast<uint8_t>(i))) {
                ADD_FAILURE() << "the section's pixel for index " << i << " is " << std::hex << pixel
                              << ", not the ramp's " << RampRgb(static_cast<uint8_t>(i));
                break;
            }
        }
    }
}

// A wide section the system will not make (a 4K 32-bit section is 33 MB)
// leaves the saver drawing through the 8-bit section: the window shows every
// frame as the screen shows the 8-bit section, not nothing.
TEST(SurfaceFormat, RefusedWideSectionFallsBackToTheEightBitSection) {
    const ScreenDepthCase* screen = ThisScreen();
    ASSERT_NE(nullptr, screen) << "no row for a screen of depth " << ScreenDepth();
    TestWindowsGuard clear;
    ResetSaverProcess();
    HWND host = CreateHostWindow(FixtureHostWidth, FixtureHostHeight);
    HWND window = NULL;
    {
        EightBitSectionsOnly refusing;
        window = CreatePreviewSaver(host);
        EXPECT_EQ(screen->bitsPerPixel != 8 ? 1 : 0, EightBitSectionsOnly::refused)
            << "depth " << screen->depth << ": the surface did not ask for the section it chose first";
    }
    ASSERT_NE(static_cast<HWND>(NULL), window);
    DIBSECTION section;
    ASSERT_EQ(static_cast<int>(sizeof section), GetObjectA(PatternSurface.bitmap, sizeof section, &section));
    EXPECT_EQ(8, section.dsBmih.biBitCount);
    ASSERT_EQ(static_cast<void*>(PatternState.pixels), section.dsBm.bmBits) << "the frame buffer is not the section";

    FillClient(window, RGB(255, 0, 0));
    SendMessageA(window, WM_TIMER, PatternTimerId, 0);
    GdiFlush();
    const int width = FixtureHostWidth;
    const int height = FixtureHostHeight;
    const std::vector<uint32_t> shown = ReadClientPixels(window, width, height);
    const std::vector<uint32_t> colours = ScreenColoursOfTheRamp(window);
    int wrong = 0;
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            const uint8_t index = PatternState.pixels[j * PatternState.rowStride + i];
            const uint32_t pixel = shown[static_cast<size_t>(j * width + i)];
            if (pixel != colours[index] && ++wrong <= 5) {
                ADD_FAILURE() << "pixel " << i << "," << j << " is " << std::hex << pixel << ", index " << std::dec
                              << int{index} << " shows as " << std::hex << colours[index];
            }
        }
    }
    EXPECT_EQ(0, wrong);
}

// The masks a section has, as the system describes it, against the row's.
void ExpectSectionMasks(const char* what, const DWORD (&masks)[3]) {
    DIBSECTION section;
    ASSERT_EQ(static_cast<int>(sizeof section), GetObjectA(PatternSurface.bitmap, sizeof section, &section)) << what;
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(masks[k], section.dsBitfields[k]) << what << ": mask " << k << " (red, green, blue)";
    }
}

// What the stand-ins below saw: how often the saver asked them.
int PixelCallsSeen = 0;

BOOL WINAPI DroppedButReportedDone(HDC, int, int, COLORREF) {
    ++PixelCallsSeen;
    return TRUE;
}

BOOL WINAPI RefusedWrite(HDC, int, int, COLORREF) {
    ++PixelCallsSeen;
    return FALSE;
}

COLORREF WINAPI UnreadablePixel(HDC, int, int) {
    ++PixelCallsSeen;
    return CLR_INVALID;
}

struct UnaskablePixelCase {
    const char* name;
    const char* function;  // of gdi32, redirected while the first frame is drawn
    void* standIn;
};

const UnaskablePixelCase kUnaskablePixels[] = {
    {"a write dropped but reported done, as a mirror or remote driver may",
     "SetPixelV", reinterpret_cast<void*>(DroppedButReportedDone)},
    {"a write refused", "SetPixelV", reinterpret_cast<void*>(RefusedWrite)},
    {"a pixel that cannot be read", "GetPixel", reinterpret_cast<void*>(UnreadablePixel)},
};

// A pixel that cannot be both written and read back keeps the documented
// answer. The window's pixels are green before the first frame, so a read
// believed without its write would see a sixth bit of green where none was
// written.
TEST(SurfaceFormat, PixelThatCannotBeAskedKeepsTheDocumentedAnswer) {
    const ScreenDepthCase* screen = ThisScreen();
    ASSERT_NE(nullptr, screen) << "no row for a screen of depth " << ScreenDepth();
    for (const UnaskablePixelCase& c : kUnaskablePixels) {
        SaverFixture fixture(false);
        ASSERT_NE(static_cast<HWND>(NULL), fixture.window) << c.name;
        FillClient(fixture.window, RGB(0, 255, 0));
        PixelCallsSeen = 0;
        {
            ImportRedirection standIn("gdi32.dll", c.function, c.standIn);
            ASSERT_NE(nullptr, standIn.original) << c.function << " is not imported by the test program";
            SendMessageA(fixture.window, WM_TIMER, PatternTimerId, 0);
        }
        // Only the 16-bit answer is asked about; the screen's pixels settle it.
        EXPECT_EQ(screen->bitsPerPixel == 16, PixelCallsSeen > 0)
            << c.name << ", depth " << screen->depth << ": " << PixelCallsSeen << " calls of " << c.function;
        if (screen->compression != BI_BITFIELDS) {
            continue;
        }
        DWORD documented[3] = {screen->masks[0], screen->masks[1], screen->masks[2]};
        if (screen->documentedGreen != 0) {
            documented[0] = 0x7C00;
            documented[1] = screen->documentedGreen;
        }
        ExpectSectionMasks(c.name, documented);
    }
}

// Every pixel the saver writes through SetPixelV or SetPixel, as the device
// context's window and the point.
struct PixelWrite {
    HWND window;
    int x;
    int y;
};
std::vector<PixelWrite> PixelWrites;
typedef BOOL(WINAPI* SetPixelVFunction)(HDC, int, int, COLORREF);
typedef COLORREF(WINAPI* SetPixelFunction)(HDC, int, int, COLORREF);
SetPixelVFunction SystemSetPixelV = nullptr;
SetPixelFunction SystemSetPixel = nullptr;

BOOL WINAPI RecordingSetPixelV(HDC context, int x, int y, COLORREF colour) {
    PixelWrites.push_back(PixelWrite{WindowFromDC(context), x, y});
    return SystemSetPixelV(context, x, y, colour);
}

COLORREF WINAPI RecordingSetPixel(HDC context, int x, int y, COLORREF colour) {
    PixelWrites.push_back(PixelWrite{WindowFromDC(context), x, y});
    return SystemSetPixel(context, x, y, colour);
}

const int BystanderSize = 16;
const COLORREF BystanderColour = RGB(0xF8, 0x80, 0x08);

// A window of another program's at the screen's top-left corner, where a
// probe of the screen's own context would write, stays as it was drawn
// while the saver chooses its format and draws its first frames: full
// screen, where it lies over the saver's own corner, and beside a preview.
// Each pixel the saver writes one at a time is in its own window.
TEST(SurfaceFormat, PixelsOutsideTheSaversWindowAreNeverWritten) {
    const ScreenDepthCase* screen = ThisScreen();
    ASSERT_NE(nullptr, screen) << "no row for a screen of depth " << ScreenDepth();
    ImportRedirection recordV("gdi32.dll", "SetPixelV", reinterpret_cast<void*>(RecordingSetPixelV));
    ImportRedirection record("gdi32.dll", "SetPixel", reinterpret_cast<void*>(RecordingSetPixel));
    ASSERT_NE(nullptr, recordV.original) << "SetPixelV is not imported by the test program";
    // The saver writes with SetPixelV alone; SetPixel is imported, and so
    // recorded, only if its code ever calls it.
    SystemSetPixelV = reinterpret_cast<SetPixelVFunction>(recordV.original);
    SystemSetPixel = reinterpret_cast<SetPixelFunction>(record.original);
    for (const ModeCase& mode : kModes) {
        TestWindowsGuard clear;
        ResetSaverProcess();
        HWND window = NULL;
        if (mode.preview) {
            HWND host = CreateHostWindow(FixtureHostWidth, FixtureHostHeight, 200, 150);
            window = CreatePreviewSaver(host);
        } else {
            window = CreateFullScreenSaver(FixtureSaverWidth, FixtureSaverHeight);
        }
        ASSERT_NE(static_cast<HWND>(NULL), window) << mode.name;
        HWND bystander = CreateHostWindow(BystanderSize, BystanderSize);
        ASSERT_NE(static_cast<HWND>(NULL), bystander) << mode.name;
        FillClient(bystander, BystanderColour);
        const std::vector<uint32_t> before = ReadClientPixels(bystander, BystanderSize, BystanderSize);
        ASSERT_EQ(before[0], ReadClientPixels(bystander, 1, 1)[0]) << mode.name;

        PixelWrites.clear();
        for (int frame = 0; frame < 3; ++frame) {
            SendMessageA(window, WM_TIMER, PatternTimerId, 0);
        }
        GdiFlush();
        const std::vector<PixelWrite> writes = PixelWrites;
        PixelWrites.clear();

        EXPECT_EQ(screen->bitsPerPixel == 16, !writes.empty())
            << mode.name << ", depth " << screen->depth << ": " << writes.size() << " pixels written one at a time";
        RECT client = {0, 0, 0, 0};
        GetClientRect(window, &client);
        for (const PixelWrite& w : writes) {
            const bool inside = w.x >= 0 && w.y >= 0 && w.x < client.right && w.y < client.bottom;
            EXPECT_TRUE(w.window == window && inside)
                << mode.name << ": a pixel written at " << w.x << "," << w.y << " of window " << w.window
                << (w.window == GetDesktopWindow() ? " (the desktop)" : "") << ", not inside the saver's window "
                << window;
        }
        const std::vector<uint32_t> after = ReadClientPixels(bystander, BystanderSize, BystanderSize);
        for (size_t k = 0; k < after.size(); ++k) {
            if (after[k] != before[k]) {
                ADD_FAILURE() << mode.name << ": the other window's pixel " << k % BystanderSize << ","
                              << k / BystanderSize << " was " << std::hex << before[k] << ", is " << after[k];
                break;
            }
        }
    }
}

}  // namespace
