// A message loop whose GetMessageA reports an error. The loop must end at the
// first -1 with its failure code instead of asking again for ever: the test
// program's import of GetMessageA is redirected to one that always fails.
#include <gtest/gtest.h>
#include <windows.h>

#include "import_hook.h"
#include "saver_state.h"
#include "saver_test_windows.h"
#include "saver_window.h"

namespace {

int getMessageCalls = 0;

// Past a few calls the loop is spinning: hand it a quit message so the test
// fails on the count instead of hanging.
const int SpinLimit = 3;

BOOL WINAPI FailingGetMessage(LPMSG message, HWND, UINT, UINT) {
    ++getMessageCalls;
    if (getMessageCalls > SpinLimit) {
        ZeroMemory(message, sizeof *message);
        message->message = WM_QUIT;
        return 0;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
}

struct LoopErrorCase {
    const char* name;
    bool preview;
};

const LoopErrorCase kLoopErrorCases[] = {
    {"full screen", false},
    {"preview", true},
};

TEST(MessageLoop, GetMessageErrorEndsTheLoopWithMinusOne) {
    for (const LoopErrorCase& c : kLoopErrorCases) {
        // The window outlives its loop here: the guard takes it and its class
        // away so that the next case starts as a fresh process would.
        TestWindowsGuard windows;
        ResetSaverRecords();
        getMessageCalls = 0;
        HWND host = c.preview ? CreateHostWindow(FixtureHostWidth, FixtureHostHeight) : NULL;
        ImportRedirection getMessage("user32.dll", "GetMessageA", reinterpret_cast<void*>(FailingGetMessage));
        ASSERT_NE(nullptr, getMessage.original) << "GetMessageA is not imported by the test program";

        EXPECT_EQ(-1, RunSaverWindow(host)) << c.name;
        EXPECT_EQ(1, getMessageCalls) << c.name << ": the loop asked again after an error";
        EXPECT_NE(static_cast<HWND>(NULL), SaverState.mainWindow) << c.name << ": the loop never ran";
    }
}

}  // namespace
