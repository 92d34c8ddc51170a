// The shipped saver, running full screen, flooded with posted messages from
// another process: it lives through a flood of what must not close it and
// goes on drawing, then closes once, with 0, under a flood of input.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "program_support.h"

namespace {

const char SaverClass[] = "WindowsScreenSaverClass";
const long CalmRounds = 1000;
// Every tick posted to the window draws a whole frame, so the input flood is
// kept to what the saver works through in a few seconds.
const long CloseRounds = 200;
const DWORD StartTimeout = 15000;
const DWORD FloodTimeout = 60000;
const DWORD DrawingTimeout = 5000;

TEST(SaverFlood, LivesThroughWhatMustNotCloseItThenClosesOnceWithZero) {
    StartedProgram saver = StartProgram(QUILLMOOR_SAVER_PATH, "/s");
    HWND window = WaitForProgramWindow(saver, SaverClass, "Screen Saver", StartTimeout);
    ASSERT_NE(nullptr, window) << "no saver window";

    DWORD calmExit = STILL_ACTIVE;
    const std::string calm = RunForOutput(QUILLMOOR_FLOOD_PATH, "calm " + std::to_string(CalmRounds), FloodTimeout,
                                          &calmExit);
    std::printf("calm flood: %s", calm.c_str());
    // Every post went into the saver's own queue, to its window or its
    // thread, and the window was still there at the end.
    EXPECT_EQ(0u, calmExit) << calm;
    // The calm flood posts no tick to the window, and posted messages come
    // before the timer's: a frame that changes now is drawn by the saver's
    // own timer, once it has worked through the flood.
    EXPECT_TRUE(IsWindow(window)) << "the calm flood closed the saver";
    EXPECT_TRUE(WindowKeepsDrawing(window, DrawingTimeout)) << "the saver stopped drawing after the calm flood";

    // Posted messages are taken in the order they were posted, so the saver
    // gets to the input below only after it has taken every calm message.
    DWORD closeExit = STILL_ACTIVE;
    const std::string close = RunForOutput(QUILLMOOR_FLOOD_PATH, "close " + std::to_string(CloseRounds),
                                           FloodTimeout, &closeExit);
    std::printf("input flood: %s", close.c_str());
    EXPECT_EQ(0u, closeExit) << close;
    EXPECT_NE(std::string::npos, close.find("window gone")) << close;
    const DWORD saverExit = WaitForExit(saver, FloodTimeout);
    CloseProgram(saver);

    EXPECT_EQ(0u, saverExit) << "the saver's exit code (STILL_ACTIVE: it was still running)";
}

}  // namespace
