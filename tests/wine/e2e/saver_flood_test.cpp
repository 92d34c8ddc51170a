// The shipped saver, running full screen, flooded with posted messages from
// another process: it lives through a flood of what must not close it and
// goes on drawing, then closes once, with 0, under a flood of input, and never
// makes a second window. Every window creation on the desktop is watched
// while it runs (window_probe watch), so a window that came and went between
// two looks is still counted.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <set>
#include <string>

#include "program_support.h"

namespace {

const char SaverClass[] = "WindowsScreenSaverClass";
const long CalmRounds = 1000;
// What the fixture posts in one calm round, to the window and to the thread.
const long CalmWindowMessages = 6;
const long CalmThreadMessages = 4;
// Every tick posted to the window draws a whole frame, so the input flood is
// kept to what the saver works through in a few seconds.
const long CloseRounds = 200;
const DWORD StartTimeout = 15000;
const DWORD FloodTimeout = 60000;
const DWORD DrawingTimeout = 5000;

// The watch reports windows in the order they were made, so once it has
// reported one made here after the saver ended, it has reported every window
// the saver made.
bool WatchCaughtUp(const WindowWatch& watch) {
    HWND marker = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, NULL, NULL, GetModuleHandleA(NULL), NULL);
    if (marker == NULL) {
        ADD_FAILURE() << "no marker window: error " << GetLastError();
        return false;
    }
    const std::string handle = std::to_string(reinterpret_cast<UINT_PTR>(marker));
    const DWORD start = GetTickCount();
    bool seen = WatchedWindows(watch, "Static").count(handle) != 0;
    while (!seen && GetTickCount() - start < StartTimeout) {
        PumpFor(20);
        seen = WatchedWindows(watch, "Static").count(handle) != 0;
    }
    DestroyWindow(marker);
    return seen;
}

TEST(SaverFlood, LivesThroughWhatMustNotCloseItThenClosesOnceWithZeroAndMakesOneWindow) {
    WindowWatch watch;
    ASSERT_TRUE(StartWindowWatch(QUILLMOOR_WINDOW_PROBE_PATH, &watch));

    StartedProgram saver = StartProgram(QUILLMOOR_SAVER_PATH, "/s");
    HWND window = WaitForProgramWindow(saver, SaverClass, "Screen Saver", StartTimeout);
    ASSERT_NE(nullptr, window) << "no saver window";

    DWORD calmExit = STILL_ACTIVE;
    const std::string calm = RunForOutput(QUILLMOOR_FLOOD_PATH, "calm " + std::to_string(CalmRounds), FloodTimeout,
                                          &calmExit);
    std::printf("calm flood: %s", calm.c_str());
    // Every post went into the saver's own queue, to its window or its thread.
    EXPECT_EQ(0u, calmExit) << calm;
    const std::string allPosted = "posted " + std::to_string(CalmRounds * CalmWindowMessages) +
                                  " to the window and " + std::to_string(CalmRounds * CalmThreadMessages) +
                                  " to the thread, refused 0";
    EXPECT_NE(std::string::npos, calm.find(allPosted)) << "the flooder did not report \"" << allPosted << "\"";
    // The calm flood posts no tick to the window, and posted messages come
    // before the timer's: a frame that changes now is drawn by the saver's
    // own timer, once it has worked through the flood.
    EXPECT_TRUE(IsWindow(window)) << "the calm flood closed the saver";
    EXPECT_TRUE(WindowKeepsDrawing(window, DrawingTimeout)) << "the saver stopped drawing after the calm flood";
    EXPECT_EQ(1u, WatchedWindows(watch, SaverClass).size()) << "windows of the saver created under the calm flood";

    // Posted messages are taken in the order they were posted, so the saver
    // gets to the input below only after it has taken every calm message.
    DWORD closeExit = STILL_ACTIVE;
    const std::string close = RunForOutput(QUILLMOOR_FLOOD_PATH, "close " + std::to_string(CloseRounds),
                                           FloodTimeout, &closeExit);
    std::printf("input flood: %s", close.c_str());
    EXPECT_EQ(0u, closeExit) << close;
    EXPECT_NE(std::string::npos, close.find("window gone")) << close;
    const DWORD saverExit = WaitForExit(saver, FloodTimeout);
    EXPECT_TRUE(WatchCaughtUp(watch)) << "the watch never reported a window made after the saver ended";
    const std::set<std::string> created = WatchedWindows(watch, SaverClass);
    StopWindowWatch(&watch);
    CloseProgram(saver);

    EXPECT_EQ(0u, saverExit) << "the saver's exit code (STILL_ACTIVE: it was still running)";
    EXPECT_EQ(1u, created.size()) << "windows of the saver created";
}

}  // namespace
