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

#include "frame_render.h"
#include "import_hook.h"
#include "pattern_engine.h"
#include "pattern_surface.h"
#include "pattern_window_proc.h"
#include "plain_frame.h"
#include "saver_test_windows.h"
#include "screen_value.h"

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

// Writes the indices 0, 1, 2, ... row by row into a width x height frame
// buffer; 256 pixels or more hold every index.
void FillWithEveryIndex(uint8_t* pixels, int rowStride, int width, int height) {
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            pixels[j * rowStride + i] = static_cast<uint8_t>(j * width + i);
        }
    }
}

// The pixel a section of this screen's depth holds for an index, where it
// holds the screen's own pixels.
ReferenceFormat SectionReference(const DIBSECTION& section) {
    if (section.dsBmih.biBitCount == 32) {
        return ReferenceTrueColour;
    }
    return section.dsBitfields[1] == 0x07E0 ? Reference565 : Reference555;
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
    FillWithEveryIndex(static_cast<uint8_t*>(bits), size, size, size);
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

// The saver's section holds these indices, width x height, row by row at the
// section's own stride: the indices themselves in the 8-bit section, else the
// pixel this depth holds for each.
::testing::AssertionResult SectionHolds(const std::vector<uint8_t>& indices, int width, int height) {
    DIBSECTION section;
    if (GetObjectA(PatternSurface.bitmap, sizeof section, &section) != static_cast<int>(sizeof section)) {
        return ::testing::AssertionFailure() << "the section cannot be read";
    }
    const int bytesPerPixel = section.dsBmih.biBitCount / 8;
    const uint8_t* bits = static_cast<const uint8_t*>(section.dsBm.bmBits);
    for (int k = 0; k < width * height; ++k) {
        uint32_t pixel = 0;
        std::memcpy(&pixel, bits + (k / width) * section.dsBm.bmWidthBytes + bytesPerPixel * (k % width),
                    static_cast<size_t>(bytesPerPixel));
        const uint8_t index = indices[static_cast<size_t>(k)];
        const uint32_t expected = bytesPerPixel == 1 ? index : ReferenceScreenValue(index, SectionReference(section));
        if (pixel != expected) {
            return ::testing::AssertionFailure() << "the section's pixel " << k % width << "," << k / width << " is "
                                                 << std::hex << pixel << ", index " << std::dec << int{index}
                                                 << "'s is " << std::hex << expected;
        }
    }
    return ::testing::AssertionSuccess();
}

// Widths of the saver's window: one whose rows need no padding at any depth,
// and two whose rows are padded to a 32-bit word in the 8-bit section and in
// a 16-bit one (17 pixels are 20 bytes at 8 bits and 36 at 16; 19 are 20 and
// 40). 16 rows hold every index at each.
const int kWindowWidths[] = {16, 17, 19};
const int WindowRows = 16;

// Every index once through the saver's own surface, at each width: in the
// section, row by row at the section's own stride, the pixel this depth
// holds for it; on the screen, the colour the same screen shows for the
// 8-bit section. Then a frame the saver draws itself, in the section the
// same way.
TEST(SurfaceFormat, EveryIndexShowsAsTheEightBitSectionShowsIt) {
    for (const int width : kWindowWidths) {
        const int height = WindowRows;
        TestWindowsGuard clear;
        ResetSaverProcess();
        HWND host = CreateHostWindow(width, height);
        HWND window = CreatePreviewSaver(host);
        ASSERT_NE(static_cast<HWND>(NULL), window) << "width " << width;
        // The first frame, through the section its format settled on.
        SendMessageA(window, WM_TIMER, PatternTimerId, 0);
        ASSERT_NE(nullptr, PatternState.pixels) << "width " << width;
        ASSERT_EQ(width, PatternState.width) << "the saver's window is not the host's width";
        const std::vector<uint32_t> expected = ScreenColoursOfTheRamp(window);

        FillWithEveryIndex(PatternState.pixels, PatternState.rowStride, width, height);
        HDC context = GetDC(window);
        const RECT client = {0, 0, width, height};
        PresentPattern(context, client);
        GdiFlush();
        ReleaseDC(window, context);
        const std::vector<uint32_t> shown = ReadClientPixels(window, width, height);
        for (int k = 0; k < width * height; ++k) {
            const int index = k % 256;
            if (shown[static_cast<size_t>(k)] != expected[static_cast<size_t>(index)]) {
                ADD_FAILURE() << "width " << width << ": pixel " << k % width << "," << k / width << " (index "
                              << index << ") shows as " << std::hex << shown[static_cast<size_t>(k)]
                              << ", the 8-bit section's as " << expected[static_cast<size_t>(index)];
                break;
            }
        }

        std::vector<uint8_t> indices(static_cast<size_t>(width * height));
        for (int k = 0; k < width * height; ++k) {
            indices[static_cast<size_t>(k)] = static_cast<uint8_t>(k);
        }
        EXPECT_TRUE(SectionHolds(indices, width, height)) << "width " << width << ", every index";

        // A frame of the saver's own, which StepPattern draws into the
        // section where the section holds the screen's pixels.
        SendMessageA(window, WM_TIMER, PatternTimerId, 0);
        std::vector<uint8_t> frame(static_cast<size_t>(PatternState.rowStride) * static_cast<size_t>(height));
        DrawPlainFrame(PatternState, frame.data());
        for (int j = 0; j < height; ++j) {
            for (int i = 0; i < width; ++i) {
                indices[static_cast<size_t>(j * width + i)] = frame[static_cast<size_t>(j * PatternState.rowStride + i)];
            }
        }
        EXPECT_TRUE(SectionHolds(indices, width, height)) << "width " << width << ", a frame of the saver's";
    }
}

// A CPU that draws on the scalar path (none of the 95/98 years has SSE2)
// keeps the 8-bit section on every screen: the system's conversion on the
// copy costs it less than its own pass would. The frame still shows in the
// colours the screen shows for the 8-bit section.
// For one case: every later frame on the scalar path, and the widest path
// again afterwards.
struct ScalarPathForced {
    bool forced = ForceRenderPath(RenderPathScalar);
    ~ScalarPathForced() { UseWidestRenderPath(); }
};

TEST(SurfaceFormat, ScalarPathKeepsTheEightBitSection) {
    TestWindowsGuard clear;
    ResetSaverProcess();
    ScalarPathForced scalar;
    ASSERT_TRUE(scalar.forced);
    HWND host = CreateHostWindow(FixtureHostWidth, FixtureHostHeight);
    HWND window = CreatePreviewSaver(host);
    ASSERT_NE(static_cast<HWND>(NULL), window);
    DIBSECTION section;
    ASSERT_EQ(static_cast<int>(sizeof section), GetObjectA(PatternSurface.bitmap, sizeof section, &section));
    EXPECT_EQ(8, section.dsBmih.biBitCount) << "depth " << ScreenDepth();
    ASSERT_EQ(static_cast<void*>(PatternState.pixels), section.dsBm.bmBits) << "the frame buffer is not the section";
    SendMessageA(window, WM_TIMER, PatternTimerId, 0);
    GdiFlush();
    const std::vector<uint32_t> shown = ReadClientPixels(window, FixtureHostWidth, FixtureHostHeight);
    const std::vector<uint32_t> colours = ScreenColoursOfTheRamp(window);
    for (int j = 0; j < FixtureHostHeight; ++j) {
        for (int i = 0; i < FixtureHostWidth; ++i) {
            const uint8_t index = PatternState.pixels[j * PatternState.rowStride + i];
            const uint32_t pixel = shown[static_cast<size_t>(j * FixtureHostWidth + i)];
            ASSERT_EQ(colours[index], pixel) << "pixel " << i << "," << j << ", index " << int{index};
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
