// Import redirection: see import_hook.h. Free of the test framework, so a
// fixture linked as the shipped saver is can redirect its own imports too;
// ImportRedirection, which reports through the framework, is in
// import_redirection.cpp.
#include "import_hook.h"

#include <cstdint>

namespace {

bool SameDllName(const char* a, const char* b) {
    return lstrcmpiA(a, b) == 0;
}

// Finds the import entry of dll that holds from and writes to into it.
bool RedirectImportEntry(const char* dll, void* from, void* to) {
    BYTE* base = reinterpret_cast<BYTE*>(GetModuleHandleA(NULL));
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) {
        return false;
    }
    for (const IMAGE_IMPORT_DESCRIPTOR* d =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         d->Name != 0; ++d) {
        if (!SameDllName(reinterpret_cast<const char*>(base + d->Name), dll)) {
            continue;
        }
        for (uintptr_t* entry = reinterpret_cast<uintptr_t*>(base + d->FirstThunk); *entry != 0; ++entry) {
            if (*entry != reinterpret_cast<uintptr_t>(from)) {
                continue;
            }
            DWORD previous = 0;
            VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &previous);
            *entry = reinterpret_cast<uintptr_t>(to);
            VirtualProtect(entry, sizeof *entry, previous, &previous);
            return true;
        }
    }
    return false;
}

}  // namespace

void* ReplaceImportedFunction(const char* dll, const char* name, void* replacement) {
    HMODULE system = GetModuleHandleA(dll);
    if (system == NULL) {
        return NULL;
    }
    void* target = reinterpret_cast<void*>(GetProcAddress(system, name));
    if (target == NULL) {
        return NULL;
    }
    // The loader has already bound every entry, so the entry to replace is the
    // one holding the function's own address.
    return RedirectImportEntry(dll, target, replacement) ? target : NULL;
}

BOOL RestoreImportedFunction(const char* dll, void* replacement, void* original) {
    return RedirectImportEntry(dll, replacement, original) ? TRUE : FALSE;
}
