// The outer window procedure of the saver window: input method, cursor, and
// the messages a screen saver swallows or forwards.
#include "saver_window_proc.h"

#include "../pattern/pattern_window_proc.h"
#include "close_rules.h"
#include "saver_state.h"
#include "saver_window.h"

namespace {

void DetachInputMethod(HWND window) {
    // Only a module the process has already loaded: the saver never loads
    // IMM32 just to switch it off.
    SaverState.imeModule = GetModuleHandleA("IMM32.DLL");
    if (SaverState.imeModule == NULL) {
        return;
    }
    SaverState.associateContext = reinterpret_cast<AssociateContextFunction>(
        reinterpret_cast<void*>(GetProcAddress(SaverState.imeModule, "ImmAssociateContext")));
    if (SaverState.associateContext == NULL) {
        return;
    }
    SaverState.savedInputContext = SaverState.associateContext(window, NULL);
}

void RestoreInputMethod(HWND window) {
    if (SaverState.imeModule != NULL && SaverState.associateContext != NULL &&
        SaverState.savedInputContext != NULL) {
        SaverState.associateContext(window, SaverState.savedInputContext);
    }
}

void HideCursorUnlessPreview() {
    if (!SaverState.isPreview) {
        SetCursor(NULL);
    }
}

// In preview, help and the context menu belong to the display settings. The
// parent's own handle goes in wParam, so a context menu is asked for as if
// over their own window, not over the saver's child.
LRESULT ForwardToPreviewParent(HWND window, UINT message, LPARAM lParam) {
    HWND parent = GetParent(window);
    if (parent != NULL && IsWindow(parent)) {
        PostMessageA(parent, message, reinterpret_cast<WPARAM>(parent), lParam);
    }
    return 1;
}

// In full screen the saver swallows a task switch (SC_NEXTWINDOW,
// SC_PREVWINDOW), which would put another window over it, and the system's
// request to start the screen saver, which is running already. Compared
// whole, not masked with 0xFFF0 as system commands usually are: the system
// sends these values as they stand, and a value with any of the low four
// bits set, which it keeps for its own use, goes on to the default handling.
bool IsFilteredSystemCommand(WPARAM command) {
    return command == SC_NEXTWINDOW || command == SC_PREVWINDOW || command == SC_SCREENSAVE;
}

// A monitor plugged in or taken away, a new size or depth: full screen, the
// window covers the new virtual screen, so that no monitor shows the desktop
// beside a running saver; a preview keeps filling its parent's client area.
// An area that cannot be read leaves the window where it is. The pattern is
// made again for the new size next, in the pattern's own procedure.
void FitWindowToDisplay(HWND window) {
    RECT area = {0, 0, 0, 0};
    if (SaverState.isPreview) {
        if (!GetClientRect(GetParent(window), &area)) {
            return;
        }
    } else {
        area = ScreenClipBox();
    }
    if (area.right <= area.left || area.bottom <= area.top) {
        return;
    }
    SetWindowPos(window, NULL, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

LRESULT CALLBACK SaverWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        DetachInputMethod(window);
        // The reference point is taken before the pattern builds its tables
        // and surface, so that a movement made meanwhile still counts.
        TakeCursorAsReference();
        HideCursorUnlessPreview();
        break;
    case WM_DESTROY:
        RestoreInputMethod(window);
        PostQuitMessage(0);
        break;
    case WM_DISPLAYCHANGE:
        FitWindowToDisplay(window);
        break;
    case WM_SETTEXT:
        // A second start finds this saver by its class and title: the title
        // never changes.
        return 0;
    case WM_PAINT:
        // Once closing is allowed, paint and input go straight to the default
        // handling: the cursor is no longer hidden, and no close is posted.
        if (SaverState.closeConfirmed) {
            return DefWindowProcA(window, message, wParam, lParam);
        }
        // A paint follows whatever uncovered the window, the verifier's dialog
        // among them, which showed the cursor: it is hidden again.
        HideCursorUnlessPreview();
        break;
    case WM_HELP:
    case WM_CONTEXTMENU:
        if (SaverState.isPreview) {
            return ForwardToPreviewParent(window, message, lParam);
        }
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        if (SaverState.closeConfirmed) {
            return DefWindowProcA(window, message, wParam, lParam);
        }
        break;
    case WM_SYSCOMMAND:
        if (!SaverState.isPreview && IsFilteredSystemCommand(wParam)) {
            return 0;
        }
        break;
    case WM_TIMER:
        if (SaverState.closeConfirmed) {
            return 0;
        }
        // The timer is asked for as fast as the system allows, so the saver
        // gives up the rest of its time slice before each frame, and other
        // ready threads of its priority are not kept waiting behind it.
        Sleep(0);
        break;
    default:
        break;
    }
    return PatternWindowProc(window, message, wParam, lParam);
}
