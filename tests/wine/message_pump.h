// Pumping this thread's messages while a test waits: windows of the test's
// own, and the saver's when it runs in-process, go on answering meanwhile.
#pragma once

#include <windows.h>

// Everything queued for this thread, as its message loop would take it.
void DispatchQueuedMessages();
// Pumps messages for the given time.
void PumpFor(DWORD milliseconds);
