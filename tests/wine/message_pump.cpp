// Pumping this thread's messages while a test waits.
#include "message_pump.h"

// Empties the queue without blocking; a WM_QUIT does not stop it.
void DispatchQueuedMessages() {
    MSG message;
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

void PumpFor(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    // Unsigned subtraction keeps the elapsed time right when the tick count wraps.
    while (GetTickCount() - start < milliseconds) {
        MsgWaitForMultipleObjects(0, NULL, FALSE, 10, QS_ALLINPUT);
        DispatchQueuedMessages();
    }
}
