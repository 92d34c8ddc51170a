// The scan of the text after the program's name, and the window handle read
// after a switch.
#include "command_scan.h"

namespace {

bool IsSwitchLead(char c) {
    return c == ' ' || c == '-' || c == '/';
}

// Only the blank is skipped before a handle; a tab ends the number at 0.
const char* SkipBlanks(const char* text) {
    while (*text == ' ') {
        ++text;
    }
    return text;
}

}  // namespace

uint32_t ParseWindowHandle(const char* text) {
    uint32_t value = 0;
    while (*text >= '0' && *text <= '9') {
        value = value * 10u + static_cast<uint32_t>(*text - '0');
        ++text;
    }
    return value;
}

SaverRequest ScanSaverCommand(const char* text) {
    while (IsSwitchLead(*text)) {
        ++text;
    }
    switch (*text) {
    case '\0':
        return SaverRequest{RequestSettingsUnowned, 0};
    case 'S':
    case 's':
        return SaverRequest{RequestFullScreen, 0};
    case 'P':
    case 'p':
    case 'L':
    case 'l':
        return SaverRequest{RequestPreview, ParseWindowHandle(SkipBlanks(text + 1))};
    case 'C':
    case 'c':
        // The owner is read only when joined to the letter by a colon (/c:345).
        if (text[1] == ':') {
            return SaverRequest{RequestSettings, ParseWindowHandle(text + 2)};
        }
        return SaverRequest{RequestSettings, 0};
    case 'A':
    case 'a':
        return SaverRequest{RequestChangePassword, ParseWindowHandle(SkipBlanks(text + 1))};
    default:
        return SaverRequest{RequestRejected, 0};
    }
}
