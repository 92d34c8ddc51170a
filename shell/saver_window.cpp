// The saver window's class, its two modes, the single-instance check and the
// message loop.
#include "saver_window.h"

#include "password_provider.h"
#include "saver_state.h"
#include "saver_window_proc.h"

namespace {

const int32_t NoWindowExitCode = -1;
const DWORD FullScreenStyle = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
const DWORD PreviewStyle = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;

struct SaverWindowPlacement {
    DWORD extendedStyle;
    DWORD style;
    const char* title;
    RECT area;
};

bool BringRunningSaverForward() {
    HWND running = FindWindowA(SaverClassName, FullScreenTitle);
    // The saver found may be closing, and its window gone by now.
    if (running == NULL || !IsWindow(running)) {
        return false;
    }
    SetForegroundWindow(running);
    return true;
}

int32_t RunMessageLoop() {
    MSG message;
    ZeroMemory(&message, sizeof message);
    BOOL fetched;
    // GetMessageA reports an error as -1; looping on it would spin for ever.
    while ((fetched = GetMessageA(&message, NULL, 0, 0)) != 0) {
        if (fetched == -1) {
            return NoWindowExitCode;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<int32_t>(message.wParam);
}

}  // namespace

RECT ScreenClipBox() {
    RECT box = {0, 0, 0, 0};
    HDC screen = GetDC(NULL);
    if (screen != NULL) {
        // A failed reading may leave any bytes in the box: the window is then
        // of no area, as when the screen's context cannot be had.
        if (GetClipBox(screen, &box) == ERROR) {
            box = RECT{0, 0, 0, 0};
        }
        ReleaseDC(NULL, screen);
    }
    return box;
}

BOOL RegisterSaverClass() {
    WNDCLASSA windowClass;
    ZeroMemory(&windowClass, sizeof windowClass);
    // CS_OWNDC: the window's own device context keeps the palette that the
    // surface selects into it at creation. CS_DBLCLKS: the second click of a
    // double click comes as WM_LBUTTONDBLCLK, which closes nothing, so a
    // double click that reaches the saver posts one close, not two.
    // CS_HREDRAW | CS_VREDRAW: should the window ever change size, all of it
    // is repainted, not only the part uncovered.
    windowClass.style = CS_OWNDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = SaverWindowProc;
    windowClass.hInstance = SaverState.instance;
    windowClass.hIcon = LoadIconA(SaverState.instance, MAKEINTRESOURCEA(SaverIconResource));
    windowClass.hCursor = NULL;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = SaverClassName;
    return RegisterClassA(&windowClass) != 0;
}

int32_t RunSaverWindow(HWND parent) {
    SaverWindowPlacement placement;
    if (parent != NULL) {
        RECT client = {0, 0, 0, 0};
        // Of no area, not of what a failed reading left in the rectangle.
        if (!GetClientRect(parent, &client)) {
            client = RECT{0, 0, 0, 0};
        }
        SaverState.isPreview = TRUE;
        placement = SaverWindowPlacement{0, PreviewStyle, PreviewTitle, {0, 0, client.right, client.bottom}};
    } else {
        placement = SaverWindowPlacement{WS_EX_TOPMOST, FullScreenStyle, FullScreenTitle, ScreenClipBox()};
        if (BringRunningSaverForward()) {
            return 0;
        }
        LoadPasswordVerifier();
    }

    SaverState.autoPlayMessage = SaverState.isWin9x ? RegisterWindowMessageA("QueryCancelAutoPlay") : 0;

    if (RegisterSaverClass()) {
        const RECT& area = placement.area;
        SaverState.mainWindow = CreateWindowExA(
            placement.extendedStyle, SaverClassName, placement.title, placement.style, area.left,
            area.top, area.right - area.left, area.bottom - area.top, parent, NULL,
            SaverState.instance, NULL);
    }

    int32_t exitCode = NoWindowExitCode;
    if (SaverState.mainWindow != NULL) {
        if (!SaverState.isPreview) {
            SetForegroundWindow(SaverState.mainWindow);
        }
        exitCode = RunMessageLoop();
    }
    // Also when no window was made: the running state that
    // LoadPasswordVerifier switched on must not outlive the run.
    UnloadPasswordVerifier();
    return exitCode;
}
