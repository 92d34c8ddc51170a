// Redirects one function that this program (a test program, or a fixture
// linked with the saver's code) imports from a system DLL, so a test can see
// the calls the saver's code makes to it, or have one of them fail.
#pragma once

#include <windows.h>

// Points the program's import entry for dll!name at replacement and returns
// the function it pointed at before, or NULL when there is no such entry.
void* ReplaceImportedFunction(const char* dll, const char* name, void* replacement);

// Points the import entry of dll that now holds replacement back at original
// (what ReplaceImportedFunction returned); FALSE when no entry holds it.
BOOL RestoreImportedFunction(const char* dll, void* replacement, void* original);

// One redirection for as long as the guard lives: made by the constructor,
// undone by the destructor however the test ends, so that every test of a
// program starts with the real imports. original is what the entry held, or
// NULL when the program has no such import (and nothing was changed).
struct ImportRedirection {
    const char* dll;
    void* replacement;
    void* original;
    ImportRedirection(const char* dll, const char* name, void* replacement);
    ImportRedirection(const ImportRedirection&) = delete;
    ImportRedirection& operator=(const ImportRedirection&) = delete;
    ~ImportRedirection();
};
