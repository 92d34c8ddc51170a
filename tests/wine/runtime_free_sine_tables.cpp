// The sine tables as the shipped saver computes them, without the C runtime:
// the x87 unit as Windows starts a process (its control word read where the
// tables are built), the sine from fsin, the tables from the process heap.
// Linked the way quillmoor.scr is (same entry point, no runtime), and held
// against the native engine's digests for every size from 1 to 8192.
//   runtime_free_sine_tables.exe REFERENCE_FILE
// Exits 0 when every size matches; prints what differs.
#include <windows.h>

#include "pattern_engine.h"
#include "sine_digest.h"
#include "sine_digest_list.h"

namespace {

const int MaxReported = 5;
// The control word Windows starts a process with, which the saver builds its
// tables in: round to nearest, 53-bit precision, every exception masked.
// Written here as a number, not read from the program.
const unsigned short WindowsStartsX87ControlWord = 0x027F;

// length as wsprintfA returns it.
void Print(const char* text, int length) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(length), &written, NULL);
}

SineDigestList Reference;

bool LoadReference(const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const DWORD size = GetFileSize(file, NULL);
    char* text = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, size + 1));
    DWORD read = 0;
    const bool ok = text != NULL && ReadFile(file, text, size, &read, NULL) && read == size &&
                    ParseSineDigests(text, text + size, Reference);
    CloseHandle(file);
    return ok;
}

// Wine, as the Windows shell does, puts an argument with blanks in quotes, and
// without the C runtime nothing takes them off again.
void UnquotedArgument(const char* argument, char* unquoted, int capacity) {
    const bool quoted = *argument == '"';
    const char* p = quoted ? argument + 1 : argument;
    int length = 0;
    while (*p != '\0' && !(quoted && *p == '"') && length < capacity - 1) {
        unquoted[length++] = *p++;
    }
    unquoted[length] = '\0';
}

unsigned short X87ControlWord() {
    unsigned short word = 0;
    __asm__ __volatile__("fnstcw %0" : "=m"(word));
    return word;
}

// The tables of one size: their digest against the reference, and their
// memory from the process heap, of the size they need. Returns the fault.
const char* CheckSize(int32_t size, uint32_t* digest, unsigned short* controlWord) {
    ResetPatternState();
    SetPatternSize(size, size);
    *controlWord = X87ControlWord();
    BuildSineTables();
    if (PatternState.xTable == nullptr || PatternState.yTable == nullptr) {
        return "no tables";
    }
    const SIZE_T tableBytes = 2 * static_cast<SIZE_T>(size) * sizeof(int32_t);
    const char* fault = NULL;
    if (HeapSize(GetProcessHeap(), 0, PatternState.xTable) != tableBytes ||
        HeapSize(GetProcessHeap(), 0, PatternState.yTable) != tableBytes) {
        fault = "a table is not a block of the process heap of the size it needs";
    }
    *digest = SineTablesDigest(PatternState);
    if (fault == NULL && (!Reference.listed[size] || *digest != Reference.digests[size])) {
        fault = "digest differs from the native engine's";
    }
    if (fault == NULL && *controlWord != WindowsStartsX87ControlWord) {
        fault = "the x87 control word is not the one Windows starts a process with";
    }
    HeapFree(GetProcessHeap(), 0, PatternState.xTable);
    HeapFree(GetProcessHeap(), 0, PatternState.yTable);
    return fault;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    char line[1024];  // the most wsprintfA ever writes
    Print(line, wsprintfA(line, "x87 control word at start: 0x%04x\n", X87ControlWord()));
    char path[MAX_PATH];
    UnquotedArgument(commandLine, path, MAX_PATH);
    if (!LoadReference(path)) {
        Print(line, wsprintfA(line, "cannot read the reference digests from \"%s\"\n", path));
        return 2;
    }
    int failures = 0;
    for (int32_t size = 1; size <= LargestDigestedSize; ++size) {
        uint32_t digest = 0;
        unsigned short controlWord = 0;
        const char* fault = CheckSize(size, &digest, &controlWord);
        if (fault != NULL && ++failures <= MaxReported) {
            Print(line, wsprintfA(line, "size %d: %s (digest %08x, reference %08x; x87 control word 0x%04x, "
                                        "wanted 0x%04x)\n",
                                  size, fault, digest, Reference.digests[size], controlWord,
                                  WindowsStartsX87ControlWord));
        }
    }
    ResetPatternState();
    Print(line, wsprintfA(line, "sizes 1 to %d: %d differ\n", LargestDigestedSize, failures));
    return failures == 0 ? 0 : 1;
}
