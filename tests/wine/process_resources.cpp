// Counting what the test process holds. GetGuiResources is the system's own
// count of a process's GDI and USER objects, but Wine 8 and Wine 10 do not
// implement it: for either kind they answer 0 and set
// ERROR_CALL_NOT_IMPLEMENTED. There the objects are counted by walking the
// tables that hold them instead, and enumerating the windows. Wine gives a handle's low word the slot of
// the object in its table and its high word a reuse count, and it takes a
// handle whose high word is 0 for whatever object lives in that slot now (as
// Windows took 16-bit handles), so asking about every low word in turn finds
// each live object once.
#include "process_resources.h"

#include <cstdio>

namespace {

// GDI objects live in a table of the process's own, one slot for each of the
// 65536 low words; its stock objects are counted too, and never change.
uint32_t WalkGdiTable() {
    uint32_t count = 0;
    for (uint32_t lowWord = 0; lowWord <= 0xFFFF; ++lowWord) {
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(lowWord))) != 0) {
            ++count;
        }
    }
    return count;
}

// USER handles run from 0x20 to 0xFFEF, and the two low words of a pair name
// the same slot. Menus, icons and cursors are found this way only in the
// process that made them. (Hooks and the like cannot be asked about without
// undoing them; nothing a frame does makes one.)
const uint32_t FirstUserHandle = 0x20;
const uint32_t LastUserHandle = 0xFFEF;

// GetIconInfo answers for icons and cursors alike, with copies of their
// bitmaps, which go at once.
bool IsIconOrCursor(HICON icon) {
    ICONINFO info;
    if (!GetIconInfo(icon, &info)) {
        return false;
    }
    if (info.hbmMask != NULL) {
        DeleteObject(info.hbmMask);
    }
    if (info.hbmColor != NULL) {
        DeleteObject(info.hbmColor);
    }
    return true;
}

bool IsOwnWindow(HWND window) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    return owner == GetCurrentProcessId();
}

BOOL CALLBACK CountOwnWindow(HWND window, LPARAM context) {
    if (IsOwnWindow(window)) {
        ++*reinterpret_cast<uint32_t*>(context);
    }
    return TRUE;
}

BOOL CALLBACK CountOwnWindowAndItsChildren(HWND window, LPARAM context) {
    if (IsOwnWindow(window)) {
        ++*reinterpret_cast<uint32_t*>(context);
        // Every descendant, not only the direct children.
        EnumChildWindows(window, CountOwnWindow, context);
    }
    return TRUE;
}

// Windows live in the desktop's table, shared with every other process, and
// asking about a slot that this process does not hold goes to the Wine
// server: walking them would take seconds. They are enumerated instead: the
// top-level windows with their descendants, and the message-only windows,
// which no enumeration lists.
uint32_t CountOwnWindows() {
    uint32_t count = 0;
    EnumWindows(CountOwnWindowAndItsChildren, reinterpret_cast<LPARAM>(&count));
    HWND messageOnly = NULL;
    while ((messageOnly = FindWindowExA(HWND_MESSAGE, messageOnly, NULL, NULL)) != NULL) {
        CountOwnWindowAndItsChildren(messageOnly, reinterpret_cast<LPARAM>(&count));
    }
    return count;
}

uint32_t WalkUserTable() {
    uint32_t count = CountOwnWindows();
    for (uint32_t lowWord = FirstUserHandle; lowWord <= LastUserHandle; lowWord += 2) {
        const uintptr_t handle = lowWord;
        if (IsMenu(reinterpret_cast<HMENU>(handle)) || IsIconOrCursor(reinterpret_cast<HICON>(handle))) {
            ++count;
        }
    }
    return count;
}

bool GuiResourcesImplemented(DWORD kind, DWORD* count) {
    SetLastError(ERROR_SUCCESS);
    *count = GetGuiResources(GetCurrentProcess(), kind);
    return *count != 0 || GetLastError() != ERROR_CALL_NOT_IMPLEMENTED;
}

uint32_t CountObjects(DWORD kind, uint32_t (*walk)()) {
    DWORD count = 0;
    return GuiResourcesImplemented(kind, &count) ? count : walk();
}

uint64_t HeapBytesInUse() {
    HANDLE heaps[256];
    const DWORD heapCount = GetProcessHeaps(sizeof heaps / sizeof heaps[0], heaps);
    uint64_t bytes = 0;
    for (DWORD k = 0; k < heapCount && k < sizeof heaps / sizeof heaps[0]; ++k) {
        HeapLock(heaps[k]);
        PROCESS_HEAP_ENTRY entry;
        entry.lpData = NULL;
        while (HeapWalk(heaps[k], &entry)) {
            if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) {
                bytes += entry.cbData;
            }
        }
        HeapUnlock(heaps[k]);
    }
    return bytes;
}

// GetProcessMemoryInfo would be shorter, but Wine reports no private bytes
// (PrivateUsage is 0), and its pagefile figure is the Unix side's data size,
// which moves with whatever Wine itself maps.
uint64_t CommittedPrivateBytes() {
    uint64_t bytes = 0;
    const char* address = nullptr;
    MEMORY_BASIC_INFORMATION region;
    while (VirtualQuery(address, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
            bytes += region.RegionSize;
        }
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        if (next <= address) {
            break;
        }
        address = next;
    }
    return bytes;
}

}  // namespace

ProcessResources MeasureProcessResources() {
    ProcessResources resources;
    // The USER walk makes and deletes bitmaps of its own, so the GDI objects
    // are counted first.
    resources.gdiObjects = CountObjects(GR_GDIOBJECTS, WalkGdiTable);
    resources.userObjects = CountObjects(GR_USEROBJECTS, WalkUserTable);
    resources.heapBytes = HeapBytesInUse();
    resources.committedBytes = CommittedPrivateBytes();
    return resources;
}

std::string ObjectCountSource() {
    DWORD count = 0;
    const bool gdi = GuiResourcesImplemented(GR_GDIOBJECTS, &count);
    const bool user = GuiResourcesImplemented(GR_USEROBJECTS, &count);
    return std::string("GDI objects from ") + (gdi ? "GetGuiResources" : "the walk of the GDI table") +
           ", USER objects from " + (user ? "GetGuiResources" : "the walk of the USER table and the windows' enumeration");
}

std::string DescribeResources(const ProcessResources& resources) {
    char text[160];
    std::snprintf(text, sizeof text, "GDI %lu, USER %lu, heap %llu bytes, committed %llu bytes",
                  static_cast<unsigned long>(resources.gdiObjects), static_cast<unsigned long>(resources.userObjects),
                  static_cast<unsigned long long>(resources.heapBytes),
                  static_cast<unsigned long long>(resources.committedBytes));
    return text;
}
