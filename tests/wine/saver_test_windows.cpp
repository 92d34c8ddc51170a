// The real windows of the in-process tests and what they need around them.
#include "saver_test_windows.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "command_dispatch.h"
#include "device_pixels.h"
#include "import_hook.h"
#include "message_pump.h"
#include "pattern_engine.h"
#include "../reference/plain_frame.h"
#include "saver_state.h"
#include "saver_window.h"

namespace {

const char HostClassName[] = "QuillmoorTestHost";
// WS_VISIBLE is part of both saver styles, so those windows appear as soon as they are created,
// with no ShowWindow call.
const DWORD FullScreenStyle = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
const DWORD PreviewStyle = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;

typedef LRESULT(WINAPI* DefaultProcFunction)(HWND, UINT, WPARAM, LPARAM);
// Doubles as the recording flag: null means the import is untouched, anything else is the function
// to forward to and later restore.
DefaultProcFunction RealDefaultProc = nullptr;
std::vector<DefaultCall> DefaultCalls;

// Notes each call before acting on it, so a message counts as having reached default handling even
// when it goes no further.
LRESULT WINAPI RecordingDefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DefaultCalls.push_back(DefaultCall{window, message, wParam, lParam});
    // Recorded but not forwarded: the real handler would carry the command out, for instance close
    // the window on SC_CLOSE or enter a modal loop on SC_MOVE.
    if (message == WM_SYSCOMMAND) {
        return 0;
    }
    return RealDefaultProc(window, message, wParam, lParam);
}

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

bool ClassRegistered(const char* className) {
    WNDCLASSA existing;
    return GetClassInfoA(GetModuleHandleA(NULL), className, &existing) != FALSE;
}

// Registering a class name twice in one module fails, so it looks first. That lets
// ResetSaverProcess run before every test, whether or not the class was removed in between.
void RegisterSaverClassIfMissing() {
    if (!ClassRegistered(SaverClassName)) {
        EXPECT_NE(FALSE, RegisterSaverClass()) << "the saver's class could not be registered";
    }
}

void RegisterHostClassIfMissing() {
    if (!ClassRegistered(HostClassName)) {
        WNDCLASSA host;
        ZeroMemory(&host, sizeof host);
        host.lpfnWndProc = HostProc;
        host.hInstance = GetModuleHandleA(NULL);
        host.lpszClassName = HostClassName;
        EXPECT_NE(0, RegisterClassA(&host)) << "the host class could not be registered";
    }
}

bool IsTestWindowClass(HWND window) {
    char className[64] = {0};
    GetClassNameA(window, className, sizeof className);
    return lstrcmpA(className, SaverClassName) == 0 || lstrcmpA(className, HostClassName) == 0;
}

// Collected first and destroyed afterwards: destroying a window while the
// enumeration walks the list could skip its neighbour.
BOOL CALLBACK CollectTestWindow(HWND window, LPARAM context) {
    if (IsTestWindowClass(window)) {
        reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
    }
    return TRUE;
}

}  // namespace

void ResetSaverRecords() {
    ResetSaverState();
    ResetPatternState();
    // Set after the reset so that it holds when the windows are created: both saver creation
    // functions pass this instance to CreateWindowExA.
    SaverState.instance = GetModuleHandleA(NULL);
}

bool SaverClassRegistered() {
    return ClassRegistered(SaverClassName);
}

void ResetSaverProcess() {
    ResetSaverRecords();
    RegisterSaverClassIfMissing();
}

namespace {

const UINT RequestWatchInterval = 10;     // milliseconds
const DWORD EndingBackstopMs = 5000;      // after watch sent the ending
const DWORD UnendedBackstopMs = 30000;    // from the start, when it never did

// Kept in one global because a timer callback gets no context pointer, so one request can be
// watched at a time. endingSentAt means something only once result.endingSent is true.
struct RequestWatchRecord {
    bool (*watch)(HWND saver);
    DWORD started;
    DWORD endingSentAt;
    WatchedRequest result;
};

RequestWatchRecord RequestWatchState = {};

// Runs from the message loop of the request being watched, on the same thread, when that loop
// dispatches the timer's message. It asks watch on each tick until watch returns true, then only
// measures time.
VOID CALLBACK WatchRunningRequest(HWND, UINT, UINT_PTR, DWORD) {
    RequestWatchRecord& r = RequestWatchState;
    const DWORD now = GetTickCount();
    HWND saver = SaverState.mainWindow;
    const bool windowUp = saver != NULL && IsWindow(saver);
    if (!r.result.endingSent && windowUp && r.watch(saver)) {
        r.result.endingSent = true;
        r.endingSentAt = now;
        return;
    }
    // Unsigned subtraction stays right when the tick count wraps: started at 0xFFFFFF00 and now
    // 0x00000100 gives 0x200, 512 ms. The limit itself is not overdue: 5000 ms after the ending
    // still waits, 5001 does not.
    const bool overdue = r.result.endingSent ? now - r.endingSentAt > EndingBackstopMs
                                             : now - r.started > UnendedBackstopMs;
    if (!overdue || r.result.backstop) {
        return;
    }
    // Set before acting, so later ticks return early and the forced ending happens once. The
    // caller reads it to tell a forced ending from a normal one.
    r.result.backstop = true;
    if (windowUp) {
        DestroyWindow(saver);
    } else {
        // With no window to destroy, a quit message is what can still end the message loop.
        PostQuitMessage(0);
    }
}

}  // namespace

// No host asks for full screen. Otherwise the handle is written in decimal: a host of 0x000A0124
// gives "/p 655652". Window handles carry 32 significant bits, so the narrowing cast loses
// nothing.
std::string SaverRequest(HWND host) {
    if (host == NULL) {
        return "/s";
    }
    return "/p " + std::to_string(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(host)));
}

// Posted rather than sent, so the key passes through the saver's own message loop. The constant
// true lets this function serve directly as the watch of RunWatchedRequest.
bool PressKey(HWND saver) {
    PostMessageA(saver, WM_KEYDOWN, 'Q', 1);
    return true;
}

// A preview is a child of its host, so destroying the host takes the preview with it; the
// full-screen saver gets a key instead.
bool EndSaverRequest(HWND saver, HWND host) {
    if (host != NULL) {
        DestroyWindow(host);
        return true;
    }
    return PressKey(saver);
}

// Blocks until the dispatched command returns. The record is filled before the timer starts, since
// the callback reads it, and the exit code joins the watch's findings in the same result.
WatchedRequest RunWatchedRequest(const char* command, bool (*watch)(HWND saver), HINSTANCE instance) {
    RequestWatchState = RequestWatchRecord{watch, GetTickCount(), 0, WatchedRequest{0, false, false}};
    // A timer without a window gets its id from the system, and KillTimer needs that returned
    // value.
    const UINT_PTR timer = SetTimer(NULL, 0, RequestWatchInterval, WatchRunningRequest);
    EXPECT_NE(0u, timer) << "no timer to watch the request " << command;
    RequestWatchState.result.exitCode =
        DispatchSaverCommand(instance != NULL ? instance : GetModuleHandleA(NULL), command);
    KillTimer(NULL, timer);
    return RequestWatchState.result;
}

// The order matters. Recording stops first, so the destruction messages meet the real default
// handling; windows go before their classes, because a class with a living window cannot be
// unregistered; the queue is emptied last.
void ClearTestWindows() {
    StopRecordingDefaultHandling();
    std::vector<HWND> windows;
    EnumThreadWindows(GetCurrentThreadId(), CollectTestWindow, reinterpret_cast<LPARAM>(&windows));
    for (HWND window : windows) {
        // Destroying one window can take others with it, such as those it owns, so a collected
        // handle may already be dead.
        if (IsWindow(window)) {
            DestroyWindow(window);
        }
    }
    UnregisterClassA(SaverClassName, GetModuleHandleA(NULL));
    UnregisterClassA(HostClassName, GetModuleHandleA(NULL));
    MSG leftover;
    // The empty filter also takes WM_QUIT, which would otherwise end the next test's message loop
    // at once.
    while (PeekMessageA(&leftover, NULL, 0, 0, PM_REMOVE)) {
    }
}

SaverFixture::SaverFixture(bool preview) : host(NULL), window(NULL) {
    ResetSaverProcess();
    // Placed before any window exists, so the saver starts with the cursor at a known point.
    SetCursorPos(FixtureCursor.x, FixtureCursor.y);
    if (preview) {
        host = CreateHostWindow(FixtureHostWidth, FixtureHostHeight);
        window = CreatePreviewSaver(host);
    } else {
        window = CreateFullScreenSaver(FixtureSaverWidth, FixtureSaverHeight);
    }
    // Drops any WM_CLOSE posted while the window came up, so a test that counts them starts from
    // zero.
    TakePostedMessages(window, WM_CLOSE);
}

SaverFixture::~SaverFixture() {
    ClearTestWindows();
}

HWND CreateFullScreenSaver(int width, int height) {
    // Set before the creation call, because the window procedure already runs inside it.
    // mainWindow gets the new handle only after CreateWindowExA has returned.
    SaverState.isPreview = FALSE;
    SaverState.mainWindow = CreateWindowExA(WS_EX_TOPMOST, SaverClassName, FullScreenTitle, FullScreenStyle, 0, 0,
                                            width, height, NULL, NULL, SaverState.instance, NULL);
    return SaverState.mainWindow;
}

namespace {

// kernel32 is loaded in every Windows process, so its handle is at hand as a second owner for a
// class name.
HINSTANCE OtherModule() {
    return GetModuleHandleA("kernel32.dll");
}

LRESULT CALLBACK StandInProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

// The class has the saver's name but another module as owner, so it can exist beside the real one.
// Pair each call with RemoveStandInSaver: ClearTestWindows does not unregister this class, and a
// second registration would fail.
HWND CreateStandInSaver(const char* title) {
    WNDCLASSA standIn;
    ZeroMemory(&standIn, sizeof standIn);
    standIn.lpfnWndProc = StandInProc;
    standIn.hInstance = OtherModule();
    standIn.lpszClassName = SaverClassName;
    EXPECT_NE(0, RegisterClassA(&standIn)) << "the stand-in's class could not be registered";
    // Not shown: FindWindowA finds hidden windows too, and a hidden one takes
    // no activation that would slow its destruction.
    return CreateWindowExA(0, SaverClassName, title, WS_POPUP, 0, 0, 100, 100, NULL, NULL, OtherModule(), NULL);
}

void RemoveStandInSaver(HWND window) {
    if (window != NULL && IsWindow(window)) {
        DestroyWindow(window);
    }
    UnregisterClassA(SaverClassName, OtherModule());
}

// A popup without a border has a client area as large as the window, so width and height are also
// the size CreatePreviewSaver gives the preview.
HWND CreateHostWindow(int width, int height, int left, int top) {
    RegisterHostClassIfMissing();
    HWND host = CreateWindowExA(WS_EX_TOPMOST, HostClassName, "Preview host", WS_POPUP | WS_CLIPCHILDREN, left, top,
                                width, height, NULL, NULL, GetModuleHandleA(NULL), NULL);
    // Shown without activation, so the host never takes the front from a
    // saver window (and, in a prefix where Wine manages windows with no
    // window manager running, is not one that takes two seconds to go).
    EXPECT_NE(nullptr, host) << "no host window";
    ShowWindow(host, SW_SHOWNOACTIVATE);
    return host;
}

// Emptied when a recording starts, not when it ends, so the requests can still be read afterwards,
// in the order they were made.
std::vector<HWND> ForegroundRequests;

namespace {

typedef BOOL(WINAPI* ForegroundFunction)(HWND);
ForegroundFunction SystemSetForeground = nullptr;

BOOL WINAPI RecordingSetForeground(HWND window) {
    ForegroundRequests.push_back(window);
    return SystemSetForeground(window);
}

}  // namespace

// The member initialiser redirects the import; the body then keeps the original, which
// RecordingSetForeground needs to pass requests on.
ForegroundRecording::ForegroundRecording()
    : recorder("user32.dll", "SetForegroundWindow", reinterpret_cast<void*>(RecordingSetForeground)) {
    ForegroundRequests.clear();
    SystemSetForeground = reinterpret_cast<ForegroundFunction>(recorder.original);
    EXPECT_NE(nullptr, recorder.original) << "SetForegroundWindow is not imported by the test program";
}

// Asks once, then looks about every 10 ms for up to 5 seconds, pumping messages in between. The
// answer rests on which window is really in front, not on what SetForegroundWindow returned.
bool BringToFront(HWND window) {
    const DWORD start = GetTickCount();
    SetForegroundWindow(window);
    while (GetForegroundWindow() != window) {
        if (GetTickCount() - start >= 5000) {
            return false;
        }
        PumpFor(10);
    }
    return true;
}

HWND CreatePreviewSaver(HWND host) {
    RECT client = {0, 0, 0, 0};
    GetClientRect(host, &client);
    SaverState.isPreview = TRUE;
    // A client rectangle starts at 0,0, so right and bottom are its width and height. The size is
    // taken once, at creation.
    SaverState.mainWindow = CreateWindowExA(0, SaverClassName, PreviewTitle, PreviewStyle, 0, 0, client.right,
                                            client.bottom, host, NULL, SaverState.instance, NULL);
    return SaverState.mainWindow;
}

// Removes the messages without dispatching them, so the window procedure does not see them. last
// keeps the newest and is left alone when the count is 0. Not for WM_PAINT, which PeekMessage
// leaves queued while there is something to paint.
int TakePostedMessages(HWND window, UINT message, MSG* last) {
    int count = 0;
    MSG taken;
    while (PeekMessageA(&taken, window, message, message, PM_REMOVE | PM_NOYIELD)) {
        ++count;
        if (last != nullptr) {
            *last = taken;
        }
    }
    return count;
}

void DestroyTestWindow(HWND window) {
    if (window != NULL && IsWindow(window)) {
        DestroyWindow(window);
    }
    // A quit message left by the destroyed window would end whichever message loop runs next.
    TakePostedMessages(NULL, WM_QUIT);
}

std::vector<uint32_t> ReadClientPixels(HWND window, int width, int height) {
    HDC source = GetDC(window);
    std::vector<uint32_t> pixels = ReadDevicePixels(source, 0, 0, width, height);
    ReleaseDC(window, source);
    return pixels;
}

std::string Describe(const RECT& rect) {
    char text[64];
    // Four 32-bit values of at most 11 characters and 9 of punctuation make 53, which fits the
    // buffer with its terminator.
    std::snprintf(text, sizeof text, "(%ld, %ld)-(%ld, %ld)", rect.left, rect.top, rect.right, rect.bottom);
    return text;
}

void FillClient(HWND window, COLORREF colour) {
    RECT client;
    GetClientRect(window, &client);
    HDC context = GetDC(window);
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(context, &client, brush);
    DeleteObject(brush);
    // GDI may hold drawing calls back in a batch; flushing puts the colour in the window before a
    // caller reads its pixels.
    GdiFlush();
    ReleaseDC(window, context);
}

namespace {

typedef HBITMAP(WINAPI* CreateSectionFunction)(HDC, const BITMAPINFO*, UINT, void**, HANDLE, DWORD);
CreateSectionFunction RealCreateSection = nullptr;

// Imitates a failed allocation for every depth but 8 bits: a 32-bit request returns NULL with the
// bits pointer cleared and adds one to refused, while an 8-bit one goes to the real function.
HBITMAP WINAPI CreateEightBitSectionOnly(HDC context, const BITMAPINFO* info, UINT usage, void** bits, HANDLE mapping,
                                         DWORD offset) {
    if (info->bmiHeader.biBitCount != 8) {
        ++EightBitSectionsOnly::refused;
        if (bits != nullptr) {
            *bits = nullptr;
        }
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return NULL;
    }
    return RealCreateSection(context, info, usage, bits, mapping, offset);
}

}  // namespace

// Static because the replacement is a plain function with no object to count in. Each new
// EightBitSectionsOnly sets it back to 0.
int EightBitSectionsOnly::refused = 0;

EightBitSectionsOnly::EightBitSectionsOnly()
    : redirection("gdi32.dll", "CreateDIBSection", reinterpret_cast<void*>(CreateEightBitSectionOnly)) {
    refused = 0;
    RealCreateSection = reinterpret_cast<CreateSectionFunction>(redirection.original);
    EXPECT_NE(nullptr, RealCreateSection) << "CreateDIBSection is not imported by the test program";
}

::testing::AssertionResult ShowsTheEnginesFrame(HWND window, int width, int height) {
    const std::vector<uint32_t> shown = ReadClientPixels(window, width, height);
    std::vector<uint8_t> frame(static_cast<size_t>(PatternState.rowStride) * static_cast<size_t>(PatternState.height));
    // Draws the expected picture from the engine's current state, so that state must not have
    // moved on since the window was painted.
    DrawPlainFrame(PatternState, frame.data());
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            // The frame's rows are rowStride apart, the window's pixels width apart. With a width
            // of 5 and a stride of 8, pixel 2,1 is frame[10] but shown[7].
            const uint8_t index = frame[static_cast<size_t>(j * PatternState.rowStride + i)];
            const uint32_t pixel = shown[static_cast<size_t>(j * width + i)];
            if (pixel != RampRgb(index)) {
                return ::testing::AssertionFailure() << "pixel " << i << "," << j << " is " << std::hex << pixel
                                                     << ", the frame's index " << std::dec << int{index}
                                                     << " shows as " << std::hex << RampRgb(index);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

void StartRecordingDefaultHandling() {
    // Replacing the import twice would save the recorder itself as the real function, and it would
    // then call itself without end. A repeated start therefore just clears the list.
    if (RealDefaultProc == nullptr) {
        RealDefaultProc = reinterpret_cast<DefaultProcFunction>(
            ReplaceImportedFunction("user32.dll", "DefWindowProcA", reinterpret_cast<void*>(RecordingDefaultProc)));
        ASSERT_NE(nullptr, RealDefaultProc) << "DefWindowProcA is not imported by the test program";
    }
    ClearDefaultCalls();
}

// Does nothing but clear the list when no recording is on, so ClearTestWindows can call it every
// time. Look at the recorded calls before stopping.
void StopRecordingDefaultHandling() {
    if (RealDefaultProc != nullptr) {
        EXPECT_TRUE(RestoreImportedFunction("user32.dll", reinterpret_cast<void*>(RecordingDefaultProc),
                                            reinterpret_cast<void*>(RealDefaultProc)));
        RealDefaultProc = nullptr;
    }
    ClearDefaultCalls();
}

void ClearDefaultCalls() {
    DefaultCalls.clear();
}

// Compares wParam too, to tell apart messages that carry their meaning there, such as the
// different commands of WM_SYSCOMMAND.
bool ReachedDefaultHandling(HWND window, UINT message, WPARAM wParam) {
    for (const DefaultCall& call : DefaultCalls) {
        if (call.window == window && call.message == message && call.wParam == wParam) {
            return true;
        }
    }
    return false;
}

// Matches whatever wParam was, among the calls recorded since the list was last cleared.
bool ReachedDefaultHandling(HWND window, UINT message) {
    for (const DefaultCall& call : DefaultCalls) {
        if (call.window == window && call.message == message) {
            return true;
        }
    }
    return false;
}
