// Real windows for the in-process tests of the window procedures: the saver's
// own class in either mode, a host window standing in for the display
// settings' preview area, and what a test needs to see around them.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../reference/ramp_colour.h"  // RampRgb: the colour a palette index shows as
#include "import_hook.h"

// Puts SaverState and PatternState back to their starting values, with the
// test program as the saver's instance, as a fresh saver process starts: for
// a test that runs a whole request, which registers the saver's class itself.
void ResetSaverRecords();

// Whether the saver's class is registered for the test program.
bool SaverClassRegistered();

// ResetSaverRecords, and registers the saver's class if it is not: for a
// test that makes the saver's windows itself.
void ResetSaverProcess();

// Puts the process back as a fresh one starts, whatever a test left: destroys
// this thread's saver and host windows, unregisters both classes, stops
// recording the default handling and drops every queued message. A whole
// request registers the saver's class itself and fails if it is still there,
// so every test that makes a saver window or runs a request ends with this.
void ClearTestWindows();

// ClearTestWindows when the guard goes, however the test ends.
struct TestWindowsGuard {
    TestWindowsGuard() = default;
    TestWindowsGuard(const TestWindowsGuard&) = delete;
    TestWindowsGuard& operator=(const TestWindowsGuard&) = delete;
    ~TestWindowsGuard() { ClearTestWindows(); }
};

// Runs one request in this process, as the display settings would start it
// (DispatchSaverCommand with the test program as the instance, unless another
// is given), with watch
// called from inside the request's own message loop every few milliseconds
// while the saver's window exists. watch returns true once it has done what
// should end the request (a key press, destroying the preview's host); it is
// not called again. A request still running a few seconds after that, or
// long after it began without watch ever ending it, is ended by destroying
// its window (or, without one, by a quit message), so a saver that ignores
// its ending fails its test instead of hanging until ctest's time-out.
struct WatchedRequest {
    int32_t exitCode;
    bool endingSent;  // watch returned true
    bool backstop;    // the request had to be ended for it
};
WatchedRequest RunWatchedRequest(const char* command, bool (*watch)(HWND saver), HINSTANCE instance = NULL);

// The command line of a request: "/s" without a host, "/p HANDLE" with one.
std::string SaverRequest(HWND host);

// A watch for RunWatchedRequest: a key press, as a user ends the saver.
bool PressKey(HWND saver);

// The end of a watch for RunWatchedRequest, as the system ends each request:
// a preview by destroying its host, the full-screen saver by a key press.
bool EndSaverRequest(HWND saver, HWND host);

// Where the cursor rests when a fixture's window is made: well inside the
// screen and away from the test windows at the top left, so moving it sends
// them nothing.
const POINT FixtureCursor = {500, 400};
const int FixtureSaverWidth = 320;
const int FixtureSaverHeight = 240;
const int FixtureHostWidth = 152;
const int FixtureHostHeight = 112;

// A fresh saver window of the chosen mode (full screen at 0, 0 of
// FixtureSaverWidth x FixtureSaverHeight, or a preview filling a host of
// FixtureHostWidth x FixtureHostHeight), made with the cursor at
// FixtureCursor and no close already waiting for it. Going, it clears the
// test windows.
struct SaverFixture {
    HWND host;
    HWND window;
    explicit SaverFixture(bool preview);
    SaverFixture(const SaverFixture&) = delete;
    SaverFixture& operator=(const SaverFixture&) = delete;
    ~SaverFixture();
};

// A saver window with the full-screen styles, at 0, 0 and of this size. It
// is shown and activated as the saver's is. (In a prefix where Wine manages
// such a window and no window manager runs, its destruction waits two
// seconds; the tests' prefix has Wine manage none.)
HWND CreateFullScreenSaver(int width, int height);

// The stand-in for a saver of another process: a hidden window with this
// title, of the saver's class name registered for another module, so that
// this process can still register the saver's own class beside it, as a
// second saver process would. RemoveStandInSaver takes window and class away.
HWND CreateStandInSaver(const char* title);
void RemoveStandInSaver(HWND window);

// A plain visible pop-up whose client area has this size, at left, top;
// shown without taking the activation.
HWND CreateHostWindow(int width, int height, int left = 0, int top = 0);

// While it lives, every SetForegroundWindow call of this program's goes to
// the system's by way of ForegroundRequests, which records its window; the
// import is given back however the test ends. recorder.original is NULL when
// the program does not import the function.
extern std::vector<HWND> ForegroundRequests;
struct ForegroundRecording {
    ImportRedirection recorder;
    ForegroundRecording();
};

// Puts window in front and pumps messages until the system reports it as the
// foreground, for a few seconds at most; false when it never did.
bool BringToFront(HWND window);

// A saver window in preview mode filling host's client area.
HWND CreatePreviewSaver(HWND host);

// Removes every posted message of this kind for window (NULL: any window of
// the thread) and returns how many there were; the last one goes to *last.
int TakePostedMessages(HWND window, UINT message, MSG* last = nullptr);

// Destroys the window if it still exists and drops the quit message that the
// saver window posts on its way out, so the next case starts clean.
void DestroyTestWindow(HWND window);

// The window's client pixels as 0x00RRGGBB, top row first.
std::vector<uint32_t> ReadClientPixels(HWND window, int width, int height);

// "(LEFT, TOP)-(RIGHT, BOTTOM)", for a failure's message.
std::string Describe(const RECT& rect);

// Paints the whole client area in one colour.
void FillClient(HWND window, COLORREF colour);

// The window's pixels all show the palette indices of the engine's frame for
// its counters now, drawn pixel by pixel (tests/reference/plain_frame.cpp),
// each in its ramp colour: on a true-colour screen StepPattern draws into the
// section, not into the frame buffer.
::testing::AssertionResult ShowsTheEnginesFrame(HWND window, int width, int height);

// While it lives, the program's CreateDIBSection refuses every section but
// an 8-bit one, as a system out of memory for a section in the screen's own
// format would: the surface then falls back to the 8-bit section with its
// colour table, whatever the screen. refused counts the sections refused.
struct EightBitSectionsOnly {
    ImportRedirection redirection;
    static int refused;
    EightBitSectionsOnly();
};

inline uint32_t Rgb(uint32_t red, uint32_t green, uint32_t blue) {
    return (red << 16) | (green << 8) | blue;
}


// Records what reaches DefWindowProcA from the program, by redirecting the
// test program's import of it. Every call still goes on to the real
// DefWindowProcA except WM_SYSCOMMAND: some system commands would open Wine's
// own dialogs or minimize the window, so they are only recorded.
struct DefaultCall {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Starting again while recording only clears the record; ClearTestWindows
// stops it.
void StartRecordingDefaultHandling();
void StopRecordingDefaultHandling();
void ClearDefaultCalls();
bool ReachedDefaultHandling(HWND window, UINT message, WPARAM wParam);
bool ReachedDefaultHandling(HWND window, UINT message);
