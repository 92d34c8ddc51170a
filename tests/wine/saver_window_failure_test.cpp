// A saver whose window cannot be made: the request ends with -1 at once and
// never enters a message loop. The test program's imports of RegisterClassA
// and CreateWindowExA are redirected to stand-ins that fail when told to and
// otherwise call the real functions.
#include <gtest/gtest.h>
#include <windows.h>

#include "import_hook.h"
#include "saver_state.h"
#include "saver_test_windows.h"
#include "saver_window.h"

namespace {

enum FailingStep { FailNothing, FailRegistration, FailCreation };

FailingStep failing = FailNothing;
int getMessageCalls = 0;
int createWindowCalls = 0;

typedef ATOM(WINAPI* RegisterClassFunction)(const WNDCLASSA*);
typedef HWND(WINAPI* CreateWindowFunction)(DWORD, LPCSTR, LPCSTR, DWORD, int, int, int, int, HWND, HMENU,
                                           HINSTANCE, LPVOID);
RegisterClassFunction realRegisterClass = nullptr;
CreateWindowFunction realCreateWindow = nullptr;

BOOL WINAPI CountingGetMessage(LPMSG message, HWND, UINT, UINT) {
    // Only reached if the saver ran a loop without a window: end it at once.
    ++getMessageCalls;
    // Zero with WM_QUIT is what GetMessageA gives at the end of a loop, so a loop testing either
    // one stops.
    ZeroMemory(message, sizeof *message);
    message->message = WM_QUIT;
    return 0;
}

ATOM WINAPI MaybeFailingRegisterClass(const WNDCLASSA* windowClass) {
    if (failing != FailRegistration) {
        return realRegisterClass(windowClass);
    }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
}

HWND WINAPI MaybeFailingCreateWindow(DWORD extendedStyle, LPCSTR className, LPCSTR title, DWORD style, int x,
                                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                                     LPVOID parameter) {
    // Counted before the refusal, so a creation that fails still counts: the FailCreation rows
    // expect 1, the FailRegistration rows 0.
    ++createWindowCalls;
    if (failing != FailCreation) {
        return realCreateWindow(extendedStyle, className, title, style, x, y, width, height, parent, menu,
                                instance, parameter);
    }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return NULL;
}

struct WindowFailureCase {
    const char* name;
    FailingStep step;
    bool preview;
    int expectedCreateCalls;  // a failed registration never asks for the window
};

const WindowFailureCase kWindowFailureCases[] = {
    {"class cannot be registered, full screen", FailRegistration, false, 0},
    {"class cannot be registered, preview", FailRegistration, true, 0},
    {"window cannot be created, full screen", FailCreation, false, 1},
    {"window cannot be created, preview", FailCreation, true, 1},
};

TEST(RunSaverWindow, NoWindowEndsWithMinusOneAndNoLoop) {
    // Declared first and so destroyed last, after the redirections have given the imports back.
    TestWindowsGuard windows;
    HWND host = CreateHostWindow(FixtureHostWidth, FixtureHostHeight);
    ASSERT_NE(static_cast<HWND>(NULL), host);
    ImportRedirection getMessage("user32.dll", "GetMessageA", reinterpret_cast<void*>(CountingGetMessage));
    ImportRedirection registerClass("user32.dll", "RegisterClassA",
                                    reinterpret_cast<void*>(MaybeFailingRegisterClass));
    ImportRedirection createWindow("user32.dll", "CreateWindowExA",
                                   reinterpret_cast<void*>(MaybeFailingCreateWindow));
    realRegisterClass = reinterpret_cast<RegisterClassFunction>(registerClass.original);
    realCreateWindow = reinterpret_cast<CreateWindowFunction>(createWindow.original);
    ASSERT_NE(nullptr, getMessage.original);
    ASSERT_NE(nullptr, realRegisterClass);
    ASSERT_NE(nullptr, realCreateWindow);
    for (const WindowFailureCase& c : kWindowFailureCases) {
        ResetSaverRecords();
        getMessageCalls = 0;
        createWindowCalls = 0;
        failing = c.step;

        EXPECT_EQ(-1, RunSaverWindow(c.preview ? host : NULL)) << c.name;
        EXPECT_EQ(0, getMessageCalls) << c.name << ": a loop ran without a window";
        EXPECT_EQ(c.expectedCreateCalls, createWindowCalls) << c.name;
        EXPECT_EQ(static_cast<HWND>(NULL), SaverState.mainWindow) << c.name;

        failing = FailNothing;
        // In the FailCreation rows the registration succeeded. Left in place after the third row,
        // the class would make the fourth fail at registration, with 0 creation calls instead of
        // 1. After a refused registration there is nothing to remove, and the result is ignored.
        UnregisterClassA(SaverClassName, GetModuleHandleA(NULL));
    }
}

}  // namespace
