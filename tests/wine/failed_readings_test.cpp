// Platform readings that fail. Where a call fails, Windows may leave any
// bytes in the caller's buffer, and Wine leaves it as it was; so each call is
// answered here by a stand-in, through the test program's imports, with the
// failure and garbage in the buffer. A failed reading must skip the step that
// needed the value, never hand the garbage on.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "command_dispatch.h"
#include "import_hook.h"
#include "password_provider.h"
#include "pattern_engine.h"
#include "pattern_window_proc.h"
#include "saver_state.h"
#include "saver_test_windows.h"

namespace {

// What a failed call leaves in the buffer: far from every place a test
// puts the cursor or a window.
const POINT GarbagePoint = {-21436, 30519};
const RECT GarbageRect = {123, 45, 2345, 1678};
const RECT NoArea = {0, 0, 0, 0};

typedef BOOL(WINAPI* CursorPosFunction)(LPPOINT);
typedef BOOL(WINAPI* ClientRectFunction)(HWND, LPRECT);
typedef int(WINAPI* ClipBoxFunction)(HDC, LPRECT);
typedef HWND(WINAPI* CreateWindowFunction)(DWORD, LPCSTR, LPCSTR, DWORD, int, int, int, int, HWND, HMENU,
                                           HINSTANCE, LPVOID);
typedef BOOL(WINAPI* BitBltFunction)(HDC, int, int, int, int, HDC, int, int, DWORD);

CursorPosFunction realCursorPos = nullptr;
ClientRectFunction realClientRect = nullptr;
ClipBoxFunction realClipBox = nullptr;
CreateWindowFunction realCreateWindow = nullptr;
BitBltFunction realBitBlt = nullptr;

// The next this many readings of the cursor fail, as GetCursorPos does while
// another desktop takes the input (a locked workstation, a secure desktop).
int cursorFailures = 0;

BOOL WINAPI FailingCursorPos(LPPOINT point) {
    if (cursorFailures > 0) {
        --cursorFailures;
        *point = GarbagePoint;
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return realCursorPos(point);
}

bool IsSaverWindow(HWND window) {
    char className[64] = "";
    GetClassNameA(window, className, sizeof className);
    return lstrcmpA(className, SaverClassName) == 0;
}

// The next this many readings of a client rectangle fail, for the window
// named (NULL: the saver's windows).
int clientRectFailures = 0;
HWND clientRectFailingFor = NULL;

BOOL WINAPI FailingClientRect(HWND window, LPRECT rect) {
    const bool named = clientRectFailingFor != NULL ? window == clientRectFailingFor : IsSaverWindow(window);
    if (clientRectFailures > 0 && named) {
        --clientRectFailures;
        *rect = GarbageRect;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return realClientRect(window, rect);
}

// The screen's device context reports no clip box; a window's keeps its own.
int WINAPI FailingScreenClipBox(HDC context, LPRECT box) {
    HWND owner = WindowFromDC(context);
    if (owner != NULL && owner != GetDesktopWindow()) {
        return realClipBox(context, box);
    }
    *box = GarbageRect;
    return ERROR;
}

std::vector<RECT> saverWindowsAskedFor;

HWND WINAPI RecordingCreateWindow(DWORD extendedStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y,
                                  int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                                  LPVOID parameter) {
    if (HIWORD(reinterpret_cast<uintptr_t>(className)) != 0 && lstrcmpA(className, SaverClassName) == 0) {
        saverWindowsAskedFor.push_back(RECT{x, y, x + width, y + height});
    }
    return realCreateWindow(extendedStyle, className, title, style, x, y, width, height, parent, menu, instance,
                            parameter);
}

// The sizes of the copies into a saver window's device context.
std::vector<SIZE> copiesToTheSaver;

BOOL WINAPI RecordingBitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                            DWORD operation) {
    HWND owner = WindowFromDC(target);
    if (owner != NULL && IsSaverWindow(owner)) {
        copiesToTheSaver.push_back(SIZE{width, height});
    }
    return realBitBlt(target, x, y, width, height, source, sourceX, sourceY, operation);
}

// The copies recorded, "W x H" each.
std::string DescribeCopies() {
    std::string text;
    for (const SIZE& size : copiesToTheSaver) {
        text += std::to_string(size.cx) + " x " + std::to_string(size.cy) + ";";
    }
    return text;
}

// One step of a full-screen saver's life: the cursor is put at an offset
// from FixtureCursor, the next failures readings of it fail, and a message
// arrives; then whether a close was posted and where the reference point is.
struct CursorStep {
    const char* name;
    UINT message;
    POINT cursor;  // offset from FixtureCursor
    int failures;
    bool expectClose;
    POINT reference;  // offset from FixtureCursor
};

// The reading at creation failed: the first one that succeeds is the
// reference point, and closes nothing; from then on the rule measures as
// ever, and a failed reading on the way closes nothing and moves nothing.
const CursorStep kAfterAFailedFirstReading[] = {
    {"the first reading that succeeds is the reference", WM_MOUSEMOVE, {40, 30}, 0, false, {40, 30}},
    {"4 px from it keeps the saver", WM_MOUSEMOVE, {43, 31}, 0, false, {40, 30}},
    {"a failed reading far away closes nothing", WM_MOUSEMOVE, {200, 150}, 1, false, {40, 30}},
    {"a key still closes", WM_KEYDOWN, {43, 31}, 0, true, {40, 30}},
    {"5 px from the reference closes", WM_MOUSEMOVE, {44, 31}, 0, true, {44, 31}},
};

TEST(FailedReadings, CursorThatCannotBeReadAtCreationNeitherClosesNorBecomesTheReference) {
    ImportRedirection cursor("user32.dll", "GetCursorPos", reinterpret_cast<void*>(FailingCursorPos));
    ASSERT_NE(nullptr, cursor.original) << "GetCursorPos is not imported by the test program";
    realCursorPos = reinterpret_cast<CursorPosFunction>(cursor.original);
    cursorFailures = 1;
    SaverFixture saver(false);
    ASSERT_NE(nullptr, saver.window);
    EXPECT_EQ(0, cursorFailures) << "the window's creation read no cursor";
    EXPECT_FALSE(SaverState.cursorKnown) << "a failed reading was taken for the cursor's place";
    for (const CursorStep& step : kAfterAFailedFirstReading) {
        SetCursorPos(FixtureCursor.x + step.cursor.x, FixtureCursor.y + step.cursor.y);
        cursorFailures = step.failures;
        SendMessageA(saver.window, step.message, 0, 0);
        EXPECT_EQ(0, cursorFailures) << step.name << ": the cursor was not read";
        EXPECT_EQ(step.expectClose ? 1 : 0, TakePostedMessages(saver.window, WM_CLOSE)) << step.name;
        EXPECT_EQ(FixtureCursor.x + step.reference.x, SaverState.lastCursor.x) << step.name;
        EXPECT_EQ(FixtureCursor.y + step.reference.y, SaverState.lastCursor.y) << step.name;
    }
}

BOOL WINAPI RefusingVerifier(HWND) {
    return FALSE;
}

// On the 95/98 family a refused close takes where the cursor is as the new
// reference point; a reading that fails leaves the old one.
TEST(FailedReadings, RefusedCloseWithACursorThatCannotBeReadKeepsTheReference) {
    ImportRedirection cursor("user32.dll", "GetCursorPos", reinterpret_cast<void*>(FailingCursorPos));
    ASSERT_NE(nullptr, cursor.original) << "GetCursorPos is not imported by the test program";
    realCursorPos = reinterpret_cast<CursorPosFunction>(cursor.original);
    cursorFailures = 0;
    SaverFixture saver(false);
    ASSERT_NE(nullptr, saver.window);
    ASSERT_TRUE(SaverState.cursorKnown);
    SaverState.isWin9x = TRUE;
    SaverState.verifyPassword = RefusingVerifier;
    SetCursorPos(FixtureCursor.x + 2, FixtureCursor.y + 1);
    cursorFailures = 1;
    SendMessageA(saver.window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0, cursorFailures) << "the refusal read no cursor";
    EXPECT_TRUE(IsWindow(saver.window)) << "the verifier refused: the window stays";
    EXPECT_EQ(FixtureCursor.x, SaverState.lastCursor.x);
    EXPECT_EQ(FixtureCursor.y, SaverState.lastCursor.y);
    SaverState.verifyPassword = NULL;
}

// A full-screen request whose screen reports no clip box makes its window of
// no area, as when the screen's context cannot be had, not of the garbage.
TEST(FailedReadings, ScreenClipBoxThatFailsGivesAWindowOfNoArea) {
    TestWindowsGuard windows;
    ImportRedirection clipBox("gdi32.dll", "GetClipBox", reinterpret_cast<void*>(FailingScreenClipBox));
    ImportRedirection createWindow("user32.dll", "CreateWindowExA", reinterpret_cast<void*>(RecordingCreateWindow));
    ASSERT_NE(nullptr, clipBox.original) << "GetClipBox is not imported by the test program";
    ASSERT_NE(nullptr, createWindow.original) << "CreateWindowExA is not imported by the test program";
    realClipBox = reinterpret_cast<ClipBoxFunction>(clipBox.original);
    realCreateWindow = reinterpret_cast<CreateWindowFunction>(createWindow.original);
    ResetSaverRecords();
    saverWindowsAskedFor.clear();
    const WatchedRequest run = RunWatchedRequest("/s", PressKey);
    ASSERT_EQ(1u, saverWindowsAskedFor.size());
    EXPECT_TRUE(EqualRect(&saverWindowsAskedFor[0], &NoArea))
        << "the window asked for: " << Describe(saverWindowsAskedFor[0]);
    EXPECT_EQ(0, run.exitCode);
}

HWND previewHost = NULL;

bool EndPreview(HWND) {
    DestroyWindow(previewHost);
    return true;
}

// A preview whose host's client area cannot be read is of no area too.
TEST(FailedReadings, HostClientAreaThatCannotBeReadGivesAPreviewOfNoArea) {
    TestWindowsGuard windows;
    ImportRedirection clientRect("user32.dll", "GetClientRect", reinterpret_cast<void*>(FailingClientRect));
    ImportRedirection createWindow("user32.dll", "CreateWindowExA", reinterpret_cast<void*>(RecordingCreateWindow));
    ASSERT_NE(nullptr, clientRect.original) << "GetClientRect is not imported by the test program";
    ASSERT_NE(nullptr, createWindow.original) << "CreateWindowExA is not imported by the test program";
    realClientRect = reinterpret_cast<ClientRectFunction>(clientRect.original);
    realCreateWindow = reinterpret_cast<CreateWindowFunction>(createWindow.original);
    ResetSaverRecords();
    previewHost = CreateHostWindow(FixtureHostWidth, FixtureHostHeight);
    ASSERT_NE(nullptr, previewHost);
    clientRectFailingFor = previewHost;
    clientRectFailures = 1;
    saverWindowsAskedFor.clear();
    char request[32];
    std::snprintf(request, sizeof request, "/p %lu", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(previewHost)));
    const WatchedRequest run = RunWatchedRequest(request, EndPreview);
    clientRectFailingFor = NULL;
    EXPECT_EQ(0, clientRectFailures) << "the host's client area was not read";
    ASSERT_EQ(1u, saverWindowsAskedFor.size());
    EXPECT_TRUE(EqualRect(&saverWindowsAskedFor[0], &NoArea))
        << "the window asked for: " << Describe(saverWindowsAskedFor[0]);
    EXPECT_EQ(0, run.exitCode);
}

// The saver's own client area: read at creation for the pattern's size, and
// on every frame for the copy. A failed reading sizes the pattern to nothing,
// and skips that frame's copy; the next frame is copied whole again.
TEST(FailedReadings, SaverClientAreaThatCannotBeReadIsNeverTheSizeOfAnything) {
    ImportRedirection clientRect("user32.dll", "GetClientRect", reinterpret_cast<void*>(FailingClientRect));
    ImportRedirection copy("gdi32.dll", "BitBlt", reinterpret_cast<void*>(RecordingBitBlt));
    ASSERT_NE(nullptr, clientRect.original) << "GetClientRect is not imported by the test program";
    ASSERT_NE(nullptr, copy.original) << "BitBlt is not imported by the test program";
    realClientRect = reinterpret_cast<ClientRectFunction>(clientRect.original);
    realBitBlt = reinterpret_cast<BitBltFunction>(copy.original);
    clientRectFailingFor = NULL;
    {
        clientRectFailures = 1;
        SaverFixture saver(false);
        ASSERT_NE(nullptr, saver.window);
        EXPECT_EQ(0, clientRectFailures) << "the creation read no client area";
        EXPECT_EQ(0, PatternState.width) << "the pattern took the garbage for its size";
        EXPECT_EQ(0, PatternState.height) << "the pattern took the garbage for its size";
    }
    SaverFixture saver(false);
    ASSERT_NE(nullptr, saver.window);
    ASSERT_EQ(FixtureSaverWidth, PatternState.width);
    copiesToTheSaver.clear();
    clientRectFailures = 1;
    SendMessageA(saver.window, WM_TIMER, PatternTimerId, 0);
    EXPECT_EQ(0, clientRectFailures) << "the frame read no client area";
    EXPECT_EQ("", DescribeCopies()) << "a frame was copied after a failed reading";
    copiesToTheSaver.clear();
    SendMessageA(saver.window, WM_TIMER, PatternTimerId, 0);
    ASSERT_EQ(1u, copiesToTheSaver.size()) << "the next frame was not copied";
    EXPECT_EQ(FixtureSaverWidth, copiesToTheSaver[0].cx);
    EXPECT_EQ(FixtureSaverHeight, copiesToTheSaver[0].cy);
}

// What a failed GetVersionExA leaves in the record is no platform.
BOOL WINAPI FailingVersion(LPOSVERSIONINFOA version) {
    version->dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
    version->dwMajorVersion = 4;
    version->dwMinorVersion = 10;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
}

TEST(FailedReadings, VersionThatCannotBeReadIsNotThe95Family) {
    ImportRedirection version("kernel32.dll", "GetVersionExA", reinterpret_cast<void*>(FailingVersion));
    ASSERT_NE(nullptr, version.original) << "GetVersionExA is not imported by the test program";
    EXPECT_FALSE(DetectWin9x());
}

// The password setting that cannot be read (a value of more than four bytes,
// which the system reports with ERROR_MORE_DATA and may fill the buffer
// with all the same) switches no password on: no verifier is looked for.
LONG WINAPI FailingQueryValue(HKEY, LPCSTR, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    if (type != NULL) {
        *type = REG_DWORD;
    }
    if (data != NULL && size != NULL) {
        for (DWORD k = 0; k < *size; ++k) {
            data[k] = 0xA5;
        }
    }
    return ERROR_MORE_DATA;
}

std::vector<std::string> librariesAskedFor;

HMODULE WINAPI RecordingLoadLibrary(LPCSTR name) {
    librariesAskedFor.push_back(name != NULL ? name : "");
    return NULL;
}

TEST(FailedReadings, PasswordSettingThatCannotBeReadLoadsNoVerifier) {
    ImportRedirection query("advapi32.dll", "RegQueryValueExA", reinterpret_cast<void*>(FailingQueryValue));
    ImportRedirection loader("kernel32.dll", "LoadLibraryA", reinterpret_cast<void*>(RecordingLoadLibrary));
    ASSERT_NE(nullptr, query.original) << "RegQueryValueExA is not imported by the test program";
    ASSERT_NE(nullptr, loader.original) << "LoadLibraryA is not imported by the test program";
    ResetSaverState();
    SaverState.isWin9x = TRUE;
    librariesAskedFor.clear();
    LoadPasswordVerifier();
    EXPECT_EQ(nullptr, SaverState.verifierModule);
    for (const std::string& name : librariesAskedFor) {
        ADD_FAILURE() << "asked for " << name;
    }
    ResetSaverState();
}

}  // namespace
