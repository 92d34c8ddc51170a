// DefaultSaverProc, the innermost of the saver window's three procedures.
#include "default_saver_proc.h"

#include "close_rules.h"
#include "saver_state.h"

LRESULT CALLBACK DefaultSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!SaverState.isPreview && !SaverState.closeConfirmed) {
        LRESULT result = 0;
        if (ApplyCloseRules(window, message, wParam, &result)) {
            return result;
        }
    }
    // 1 cancels the AutoPlay of a disc just inserted: with a password in force
    // it must not start a program over the locked screen. Without one it goes
    // ahead, and the saver closes either way.
    if (SaverState.autoPlayMessage != 0 && message == SaverState.autoPlayMessage) {
        PostClose(window);
        return SaverState.verifyPassword != NULL ? 1 : 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
