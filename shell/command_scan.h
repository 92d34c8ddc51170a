// Reading the request that the display settings pass on the command line.
// Platform-free: the dispatcher acts on what this returns, and the scan is
// also built and fuzzed natively.
#pragma once

#include <cstdint>

enum SaverRequestKind {
    RequestSettingsUnowned, // no switch at all: settings with no owner
    RequestSettings,        // "C": settings owned by the handle, or the foreground window
    RequestFullScreen,      // "S"
    RequestPreview,         // "P" or "L", with the preview area's handle
    RequestChangePassword,  // "A", with the owner's handle
    RequestRejected,        // anything else
};

struct SaverRequest {
    SaverRequestKind kind;
    uint32_t handle;  // the window handle that followed the switch; 0 when none
};

// Reads leading decimal digits; no sign, no limit, wraps modulo 2^32.
uint32_t ParseWindowHandle(const char* text);

// Picks the request from the text after the program's name. Only the switch
// and its own argument are read.
SaverRequest ScanSaverCommand(const char* text);
