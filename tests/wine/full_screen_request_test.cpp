// The full-screen request in this process and the foreground: a second start
// brings the running saver to the front and ends at once, a first one brings
// its own new window to the front. Wine without a window manager puts no
// window in front of the saver's anyway, so the test program's import of
// SetForegroundWindow is redirected to record what the saver asks for.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "import_hook.h"
#include "saver_state.h"
#include "saver_test_windows.h"

namespace {

// Once the saver's window is up, a key press ends it as a user would.
HWND watchedWindow = NULL;

bool PressKeyOnceUp(HWND saver) {
    watchedWindow = saver;
    return PressKey(saver);
}

// The request with its SetForegroundWindow calls recorded.
WatchedRequest RunRecordingForeground() {
    ForegroundRecording foreground;
    return RunWatchedRequest("/s", PressKeyOnceUp);
}

struct ForegroundCase {
    const char* name;
    const char* runningTitle;  // title of the stand-in window of the saver's class; NULL for none
    bool expectRun;            // false: the stand-in is brought forward and the request ends at once
};

const ForegroundCase kForegroundCases[] = {
    {"a running saver is brought forward and nothing else is made", FullScreenTitle, false},
    {"with no saver running the new window is brought forward", NULL, true},
    {"a preview of the class is no running saver", PreviewTitle, true},
};

TEST(FullScreenRequest, BringsTheRunningSaverOrItsOwnWindowToTheFront) {
    for (const ForegroundCase& c : kForegroundCases) {
        TestWindowsGuard windows;
        ResetSaverRecords();
        HWND standIn = c.runningTitle != NULL ? CreateStandInSaver(c.runningTitle) : NULL;
        if (c.runningTitle != NULL) {
            ASSERT_NE(nullptr, standIn) << c.name;
        }
        watchedWindow = NULL;
        const WatchedRequest run = RunRecordingForeground();

        EXPECT_FALSE(run.backstop) << c.name << ": the key press did not end the saver";
        EXPECT_EQ(0, run.exitCode) << c.name;
        if (c.expectRun) {
            ASSERT_NE(nullptr, watchedWindow) << c.name << ": the loop never ran with the saver's window up";
            ASSERT_EQ(1u, ForegroundRequests.size()) << c.name;
            EXPECT_EQ(watchedWindow, ForegroundRequests[0]) << c.name << ": not the saver's own window";
        } else {
            EXPECT_EQ(nullptr, SaverState.mainWindow) << c.name << ": a second window was made";
            ASSERT_EQ(1u, ForegroundRequests.size()) << c.name;
            EXPECT_EQ(standIn, ForegroundRequests[0]) << c.name << ": not the running saver";
        }
        if (standIn != NULL) {
            EXPECT_TRUE(IsWindow(standIn)) << c.name << ": the running saver went away";
        }
        RemoveStandInSaver(standIn);
    }
}

}  // namespace
