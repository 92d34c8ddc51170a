// Skipping the program's name on its command line, for the dispatcher and for
// the entry point that hands WinMain its command line.
#include "program_name.h"

#include <windows.h>

const char* SkipProgramName(const char* commandLine) {
    const char* p = commandLine;
    if (*p == '"') {
        p = CharNextA(p);
        while (*p != '\0' && *p != '"') {
            p = CharNextA(p);
        }
        // A single byte past the closing quote; CharNextA is not needed for it.
        if (*p == '"') {
            ++p;
        }
    } else if (static_cast<unsigned char>(*p) > ' ') {
        while (static_cast<unsigned char>(*p) > ' ') {
            p = CharNextA(p);
        }
    }
    while (*p != '\0' && static_cast<unsigned char>(*p) <= ' ') {
        p = CharNextA(p);
    }
    return p;
}
