// The program's start after WinMain: one request from the system's command
// line, and the process's end with its exit code.
#pragma once

// Never returns.
void SaverMain();
