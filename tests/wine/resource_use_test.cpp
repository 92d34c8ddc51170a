// The saver over many frames. A whole request runs in this process, and from
// inside its message loop thousands of ticks go through the saver window's
// real procedures, each one drawing a frame and copying it to the window, as
// the frame timer's do. After them the process holds the same GDI and USER
// objects as after the first frames, and its memory has grown by no more
// than a few kilobytes. A saver that kept one object a frame would reach the
// system's default limit of 10,000 GDI objects per process in under two
// minutes at about 100 frames a second, and then draw nothing.
//
// The ticks are sent, not waited for, so the 5,100 frames of a row, which
// stand for about 50 s of a saver at 100 frames a second (80 s at the NT
// family's usual 64, nearly 5 minutes on the 95/98 family's 18), take about
// a second.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "import_hook.h"
#include "pattern_engine.h"
#include "pattern_surface.h"
#include "pattern_window_proc.h"
#include "process_resources.h"
#include "saver_state.h"
#include "saver_test_windows.h"

namespace {

// A counter that missed what it counts would pass any run, so each is first
// shown to see one more object, or one more block, of a kind it counts.
enum class Held { Brush, MemoryContext, Menu, Icon, Window, HeapBlock, RuntimeBlock, CommittedPages };
enum class Counter { Gdi, User, Heap, Committed };

struct CountCase {
    const char* name;
    Held held;
    Counter counter;
    uint64_t least;  // what holding it must add to the count, at least
    uint64_t most;   // and at most
};

const uint64_t BlockBytes = 4096;
const uint64_t PagesBytes = 65536;
// Room for what the system itself takes beside a block: its own records of
// the block, a region of the heap grown for it.
const uint64_t BesideBlockBytes = 65536;

const CountCase kCountCases[] = {
    {"a brush is one GDI object", Held::Brush, Counter::Gdi, 1, 1},
    {"a memory device context is one GDI object", Held::MemoryContext, Counter::Gdi, 1, 1},
    {"a menu is one USER object", Held::Menu, Counter::User, 1, 1},
    {"an icon is one USER object", Held::Icon, Counter::User, 1, 1},
    {"a second window of the thread is one USER object", Held::Window, Counter::User, 1, 1},
    {"a block from the process heap is in use on a heap", Held::HeapBlock, Counter::Heap, BlockBytes,
     BlockBytes + BesideBlockBytes},
    {"a block from the C runtime is in use on a heap", Held::RuntimeBlock, Counter::Heap, BlockBytes,
     BlockBytes + BesideBlockBytes},
    {"committed pages are committed private memory", Held::CommittedPages, Counter::Committed, PagesBytes,
     PagesBytes + BesideBlockBytes},
};

// Kept where the compiler must assume it is read, so the block of the C
// runtime is really taken and not optimized away with its free.
void* volatile RuntimeBlock = nullptr;

HWND CreateHiddenWindow() {
    return CreateWindowExA(0, "STATIC", "counted", WS_POPUP, 0, 0, 10, 10, NULL, NULL, GetModuleHandleA(NULL), NULL);
}

const BYTE IconMask[4] = {0xFF, 0xFF, 0xFF, 0xFF};
const BYTE IconColour[4] = {0, 0, 0, 0};

void* Hold(Held held) {
    switch (held) {
    case Held::Brush:
        return CreateSolidBrush(RGB(1, 2, 3));
    case Held::MemoryContext:
        return CreateCompatibleDC(NULL);
    case Held::Menu:
        return CreateMenu();
    case Held::Icon:
        return CreateIcon(NULL, 1, 1, 1, 1, IconMask, IconColour);
    case Held::Window:
        return CreateHiddenWindow();
    case Held::HeapBlock:
        return HeapAlloc(GetProcessHeap(), 0, BlockBytes);
    case Held::RuntimeBlock:
        RuntimeBlock = std::malloc(BlockBytes);
        return RuntimeBlock;
    case Held::CommittedPages:
        return VirtualAlloc(NULL, PagesBytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    }
    return nullptr;
}

void Release(Held held, void* object) {
    switch (held) {
    case Held::Brush:
        DeleteObject(static_cast<HGDIOBJ>(object));
        break;
    case Held::MemoryContext:
        DeleteDC(static_cast<HDC>(object));
        break;
    case Held::Menu:
        DestroyMenu(static_cast<HMENU>(object));
        break;
    case Held::Icon:
        DestroyIcon(static_cast<HICON>(object));
        break;
    case Held::Window:
        DestroyWindow(static_cast<HWND>(object));
        break;
    case Held::HeapBlock:
        HeapFree(GetProcessHeap(), 0, object);
        break;
    case Held::RuntimeBlock:
        std::free(RuntimeBlock);
        RuntimeBlock = nullptr;
        break;
    case Held::CommittedPages:
        VirtualFree(object, 0, MEM_RELEASE);
        break;
    }
}

uint64_t Count(const ProcessResources& resources, Counter counter) {
    switch (counter) {
    case Counter::Gdi:
        return resources.gdiObjects;
    case Counter::User:
        return resources.userObjects;
    case Counter::Heap:
        return resources.heapBytes;
    case Counter::Committed:
        return resources.committedBytes;
    }
    return 0;
}

TEST(ResourceUse, EachCountSeesOneMoreOfWhatItCounts) {
    std::printf("%s\n", ObjectCountSource().c_str());
    // The first window of a thread brings the thread's input-method window
    // with it, under Wine as under Windows; with one window up already, a
    // second is one object.
    HWND firstWindow = CreateHiddenWindow();
    ASSERT_NE(nullptr, firstWindow);
    for (const CountCase& c : kCountCases) {
        // Once before, so that anything the counting itself takes the first
        // time is taken before the count that matters.
        MeasureProcessResources();
        const ProcessResources before = MeasureProcessResources();
        void* object = Hold(c.held);
        ASSERT_NE(nullptr, object) << c.name << ": it could not be made";
        const ProcessResources holding = MeasureProcessResources();
        Release(c.held, object);
        const ProcessResources after = MeasureProcessResources();

        const uint64_t added = Count(holding, c.counter) - Count(before, c.counter);
        EXPECT_LE(c.least, added) << c.name << ": before, " << DescribeResources(before) << "; holding it, "
                                  << DescribeResources(holding);
        EXPECT_GE(c.most, added) << c.name << ": before, " << DescribeResources(before) << "; holding it, "
                                 << DescribeResources(holding);
        if (c.counter == Counter::Gdi || c.counter == Counter::User) {
            EXPECT_EQ(Count(before, c.counter), Count(after, c.counter)) << c.name << ": not counted once gone";
        }
    }
    DestroyWindow(firstWindow);
}

// The warm-up draws the frames in which anything made once is made: by the
// saver, by the system for its window, by the counting. The long run follows.
const int32_t WarmUpFrames = 100;
const int32_t LongRunFrames = 5000;
// Any block kept on every frame, even one of a single byte, adds more than
// this over the long run.
const uint64_t HeapSlackBytes = 4096;
// Committed memory moves by whole pages, and a heap grows by regions of its
// own; a frame buffer kept on every frame, or a page a frame, adds far more.
const uint64_t CommittedSlackBytes = 262144;

// The same objects after the warm-up's steps and after the many more, and
// memory within the slacks.
void ExpectFlat(const char* name, const ProcessResources& warm, const ProcessResources& end, const char* steps,
                int32_t warmUp, int32_t more) {
    EXPECT_EQ(warm.gdiObjects, end.gdiObjects)
        << name << ": GDI objects after " << warmUp << " " << steps << " and after " << more << " more";
    EXPECT_EQ(warm.userObjects, end.userObjects)
        << name << ": USER objects after " << warmUp << " " << steps << " and after " << more << " more";
    EXPECT_GE(warm.heapBytes + HeapSlackBytes, end.heapBytes)
        << name << ": bytes in use on the heaps grew by more than " << HeapSlackBytes << " over " << more << " "
        << steps;
    EXPECT_GE(warm.committedBytes + CommittedSlackBytes, end.committedBytes)
        << name << ": committed private memory grew by more than " << CommittedSlackBytes << " over " << more
        << " " << steps;
}

// The full-screen window covers the screen's clip box. Wine takes about 2 ms
// to copy a frame the size of the tests' 1024 x 768 X screen, 10 s over the
// long run, so the screen's device context reports a smaller screen to the
// program's GetClipBox, and the request makes its window that size; a
// window's own context keeps its real clip box.
RECT SmallScreen = {0, 0, FixtureSaverWidth, FixtureSaverHeight};

typedef int(WINAPI* ClipBoxFunction)(HDC, LPRECT);
ClipBoxFunction SystemClipBox = nullptr;

int WINAPI SmallScreenClipBox(HDC context, LPRECT box) {
    HWND owner = WindowFromDC(context);
    if (owner == NULL || owner == GetDesktopWindow()) {
        *box = SmallScreen;
        return SIMPLEREGION;
    }
    return SystemClipBox(context, box);
}

struct LongRunRecord {
    HWND host;  // the preview's host, NULL in full screen
    RECT client;
    ProcessResources afterWarmUp;
    ProcessResources afterLongRun;
    int32_t framesDrawn;  // counted by the pattern's phase over the long run
    bool lastFrameShown;
    std::string lastFrameFault;
    int sectionBits;  // bits a pixel of the section the frames went through
    bool ran;
};

LongRunRecord LongRun = {};

void DrawFrames(HWND saver, int32_t frames) {
    for (int32_t k = 0; k < frames; ++k) {
        SendMessageA(saver, WM_TIMER, PatternTimerId, 0);
    }
}

// Runs inside the request's own loop once the saver's window is up, then
// ends the request as the system would: a key press in full screen, the
// host's destruction in preview.
bool DrawManyFramesThenEnd(HWND saver) {
    DrawFrames(saver, WarmUpFrames);
    MeasureProcessResources();
    LongRun.afterWarmUp = MeasureProcessResources();
    const int32_t phase = PatternState.phase;
    DrawFrames(saver, LongRunFrames);
    LongRun.framesDrawn = PatternState.phase - phase;
    LongRun.afterLongRun = MeasureProcessResources();
    GetClientRect(saver, &LongRun.client);
    const ::testing::AssertionResult shown = ShowsTheEnginesFrame(saver, LongRun.client.right, LongRun.client.bottom);
    LongRun.lastFrameShown = shown;
    LongRun.lastFrameFault = shown.message();
    DIBSECTION section = {};
    GetObjectA(PatternSurface.bitmap, sizeof section, &section);
    LongRun.sectionBits = section.dsBmih.biBitCount;
    LongRun.ran = true;
    return EndSaverRequest(saver, LongRun.host);
}

struct LongRunCase {
    const char* name;
    bool preview;
    int width;  // of the saver's client area
    int height;
};

const LongRunCase kLongRunCases[] = {
    {"full screen, as a /s request makes it", false, FixtureSaverWidth, FixtureSaverHeight},
    {"preview, as a /p request makes it inside its host", true, FixtureHostWidth, FixtureHostHeight},
};

// The counts are trusted because the case above shows each of them seeing
// one more of what it counts; run alone, this case would pass on a blind one.
TEST(ResourceUse, ObjectsAndMemoryStayFlatOverThousandsOfFrames) {
    ImportRedirection smallScreen("gdi32.dll", "GetClipBox", reinterpret_cast<void*>(SmallScreenClipBox));
    ASSERT_NE(nullptr, smallScreen.original) << "GetClipBox is not imported by the test program";
    SystemClipBox = reinterpret_cast<ClipBoxFunction>(smallScreen.original);
    for (const LongRunCase& c : kLongRunCases) {
        TestWindowsGuard windows;
        ResetSaverRecords();
        LongRun = LongRunRecord{};
        if (c.preview) {
            LongRun.host = CreateHostWindow(FixtureHostWidth, FixtureHostHeight, 200, 150);
            ASSERT_NE(nullptr, LongRun.host) << c.name;
        }
        const WatchedRequest run = RunWatchedRequest(SaverRequest(LongRun.host).c_str(), DrawManyFramesThenEnd);

        ASSERT_TRUE(LongRun.ran) << c.name << ": the saver's window never came up";
        const ProcessResources& warm = LongRun.afterWarmUp;
        const ProcessResources& end = LongRun.afterLongRun;
        std::printf("%s, %ld x %ld: after %ld frames %s; after %ld more %s\n", c.name,
                    static_cast<long>(LongRun.client.right), static_cast<long>(LongRun.client.bottom),
                    static_cast<long>(WarmUpFrames), DescribeResources(warm).c_str(),
                    static_cast<long>(LongRunFrames), DescribeResources(end).c_str());
        EXPECT_EQ(c.width, LongRun.client.right) << c.name;
        EXPECT_EQ(c.height, LongRun.client.bottom) << c.name;
        EXPECT_FALSE(run.backstop) << c.name << ": the request did not end as asked";
        EXPECT_EQ(0, run.exitCode) << c.name;
        EXPECT_EQ(LongRunFrames, LongRun.framesDrawn) << c.name << ": not every tick drew a frame";
        // The frames went through a section of the screen's own format, and
        // its frame buffer beside it, not the 8-bit section.
        HDC screen = GetDC(NULL);
        EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), LongRun.sectionBits) << c.name;
        ReleaseDC(NULL, screen);
        EXPECT_TRUE(LongRun.lastFrameShown) << c.name << ": the last frame did not reach the window: "
                                            << LongRun.lastFrameFault;
        ExpectFlat(c.name, warm, end, "frames", WarmUpFrames, LongRunFrames);
    }
}

// A change of the display makes the window, tables and surface again: over
// hundreds of changes between two virtual screens, each followed by a frame,
// the old ones are all given back. A remake that kept its old section would
// keep one GDI object a change, and old tables the 8 bytes a pixel of width
// and height that each pair takes.
const int32_t WarmUpChanges = 10;
const int32_t ManyChanges = 400;
const RECT ChangedScreens[2] = {{0, 0, FixtureSaverWidth, FixtureSaverHeight}, {0, 0, 400, 180}};

struct ChangesRecord {
    HWND host;
    ProcessResources afterWarmUp;
    ProcessResources afterChanges;
    RECT lastWindow;
    bool lastFrameShown;
    std::string lastFrameFault;
    bool ran;
};

ChangesRecord ChangesRun = {};

void ChangeDisplay(HWND saver, int32_t changes) {
    for (int32_t k = 0; k < changes; ++k) {
        SmallScreen = ChangedScreens[k % 2];
        SendMessageA(saver, WM_DISPLAYCHANGE, 32, MAKELPARAM(SmallScreen.right, SmallScreen.bottom));
        SendMessageA(saver, WM_TIMER, PatternTimerId, 0);
    }
}

bool ChangeManyTimesThenEnd(HWND saver) {
    ChangeDisplay(saver, WarmUpChanges);
    MeasureProcessResources();
    ChangesRun.afterWarmUp = MeasureProcessResources();
    ChangeDisplay(saver, ManyChanges);
    ChangesRun.afterChanges = MeasureProcessResources();
    GetWindowRect(saver, &ChangesRun.lastWindow);
    RECT client;
    GetClientRect(saver, &client);
    const ::testing::AssertionResult shown = ShowsTheEnginesFrame(saver, client.right, client.bottom);
    ChangesRun.lastFrameShown = shown;
    ChangesRun.lastFrameFault = shown.message();
    ChangesRun.ran = true;
    SmallScreen = ChangedScreens[0];
    return EndSaverRequest(saver, ChangesRun.host);
}

// As above, the counts are trusted for the case that shows each of them
// seeing one more of what it counts.
TEST(ResourceUse, ObjectsAndMemoryStayFlatOverManyChangesOfTheDisplay) {
    ImportRedirection smallScreen("gdi32.dll", "GetClipBox", reinterpret_cast<void*>(SmallScreenClipBox));
    ASSERT_NE(nullptr, smallScreen.original) << "GetClipBox is not imported by the test program";
    SystemClipBox = reinterpret_cast<ClipBoxFunction>(smallScreen.original);
    for (const LongRunCase& c : kLongRunCases) {
        TestWindowsGuard windows;
        ResetSaverRecords();
        SmallScreen = ChangedScreens[0];
        ChangesRun = ChangesRecord{};
        if (c.preview) {
            ChangesRun.host = CreateHostWindow(FixtureHostWidth, FixtureHostHeight, 200, 150);
            ASSERT_NE(nullptr, ChangesRun.host) << c.name;
        }
        const WatchedRequest run = RunWatchedRequest(SaverRequest(ChangesRun.host).c_str(), ChangeManyTimesThenEnd);

        ASSERT_TRUE(ChangesRun.ran) << c.name << ": the saver's window never came up";
        const ProcessResources& warm = ChangesRun.afterWarmUp;
        const ProcessResources& end = ChangesRun.afterChanges;
        std::printf("%s: after %ld changes %s; after %ld more %s\n", c.name, static_cast<long>(WarmUpChanges),
                    DescribeResources(warm).c_str(), static_cast<long>(ManyChanges), DescribeResources(end).c_str());
        EXPECT_FALSE(run.backstop) << c.name << ": the request did not end as asked";
        EXPECT_EQ(0, run.exitCode) << c.name;
        // The last change put the window on the second screen, or, in
        // preview, left it in its host.
        const RECT expected = c.preview ? RECT{200, 150, 200 + FixtureHostWidth, 150 + FixtureHostHeight}
                                        : ChangedScreens[(WarmUpChanges + ManyChanges - 1) % 2];
        EXPECT_TRUE(EqualRect(&expected, &ChangesRun.lastWindow))
            << c.name << ": the window after the last change is at " << Describe(ChangesRun.lastWindow)
            << ", not " << Describe(expected);
        EXPECT_TRUE(ChangesRun.lastFrameShown) << c.name << ": the last frame did not reach the window: "
                                               << ChangesRun.lastFrameFault;
        ExpectFlat(c.name, warm, end, "changes", WarmUpChanges, ManyChanges);
    }
}

}  // namespace
