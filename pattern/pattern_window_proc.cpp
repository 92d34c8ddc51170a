// PatternWindowProc, the middle of the saver window's three procedures.
#include "pattern_window_proc.h"

#include "../shell/default_saver_proc.h"
#include "cpu_features.h"
#include "pattern_engine.h"
#include "pattern_surface.h"
#include "surface_format.h"
#include "vector_state_probe.h"

PatternWindowRecord PatternWindow = {};

namespace {

// The pattern sized to the window's client area as it is now, its tables,
// and its surface in the format the system gives, made through context, the
// window's own. The window may not show yet, so its pixels cannot be asked:
// an answer that they must settle waits for the next tick.
void MakePatternForWindow(HWND window, HDC context) {
    // A failed reading may leave any bytes in the rectangle: the pattern is
    // then of no size, and draws nothing.
    if (!GetClientRect(window, &PatternWindow.clientRectangle)) {
        PatternWindow.clientRectangle = RECT{0, 0, 0, 0};
    }
    SetPatternSize(PatternWindow.clientRectangle.right, PatternWindow.clientRectangle.bottom);
    BuildSineTables();
    CreatePatternSurface(context);
    PatternWindow.formatUnsettled = SurfaceFormatUnsettled(PatternSurface.format);
}

void CreatePattern(HWND window) {
    SetVectorStateSaved(SystemSavesVectorState());
    PatternWindow.deviceContext = GetDC(window);
    MakePatternForWindow(window, PatternWindow.deviceContext);
    // The window's own context (CS_OWNDC) and the palette selected into it
    // stay as they are: ReleaseDC gives nothing back for such a window.
    ReleaseDC(window, PatternWindow.deviceContext);
    PatternWindow.timer = SetTimer(window, PatternTimerId, FrameInterval, NULL);
}

// Once, before the frame that covers the pixel asked: a surface whose format
// turns out otherwise is made again in the format the pixel showed.
void SettleFormatBeforeFrame(HWND window) {
    PatternWindow.formatUnsettled = false;
    HDC context = GetDC(window);
    const ScreenFormat settled = SettleSurfaceFormat(context, PatternSurface.format);
    if (!SameScreenFormat(settled, PatternSurface.format)) {
        ReleasePatternSurface(context);
        CreatePatternSurfaceInFormat(context, settled);
    }
    ReleaseDC(window, context);
}

// The saver window has already taken its new place (the new virtual screen,
// or the preview's parent's client area): the pattern is sized to it anew,
// and the surface made in the screen's new format; the counters go on. The
// old tables and surface are given back first, so that any number of
// changes leaves nothing behind.
void RemakePattern(HWND window) {
    HDC context = GetDC(window);
    ReleasePatternSurface(context);
    ReleaseSineTables();
    MakePatternForWindow(window, context);
    ReleaseDC(window, context);
}

void DrawFrame(HWND window) {
    if (PatternWindow.formatUnsettled) {
        SettleFormatBeforeFrame(window);
    }
    StepPattern();
    // Read on every tick: the copy covers the window as it is now, although
    // the pattern keeps the size it was made at (creation, or the last change
    // of the display). A tick whose reading
    // fails copies nothing, rather than a rectangle of garbage.
    RECT client;
    if (!GetClientRect(window, &client)) {
        return;
    }
    PatternWindow.clientRectangle = client;
    PatternWindow.deviceContext = GetDC(window);
    PresentPattern(PatternWindow.deviceContext, PatternWindow.clientRectangle);
    ReleaseDC(window, PatternWindow.deviceContext);
}

}  // namespace

LRESULT CALLBACK PatternWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        CreatePattern(window);
        return 0;
    case WM_ERASEBKGND:
        // Never erased: between frames the window keeps the last one.
        return 0;
    case WM_TIMER:
        DrawFrame(window);
        return 0;
    case WM_DISPLAYCHANGE:
        RemakePattern(window);
        return 0;
    case WM_DESTROY:
        // The timer as SetTimer reported it: its identifier, or 0 when it
        // never started, and then nothing is stopped.
        KillTimer(window, PatternWindow.timer);
        return 0;
    default:
        return DefaultSaverProc(window, message, wParam, lParam);
    }
}
