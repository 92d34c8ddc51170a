// What the test process holds at one moment: its GDI and USER objects, the
// bytes in use on its heaps and its committed private memory, counted in
// ways that both Wines answer faithfully.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

struct ProcessResources {
    uint32_t gdiObjects;
    uint32_t userObjects;     // windows, menus, icons and cursors
    uint64_t heapBytes;       // in use on every heap of the process
    uint64_t committedBytes;  // private memory committed, the heaps' included
};

ProcessResources MeasureProcessResources();

// Where the counts of objects came from: GetGuiResources, or the walk of the
// handle tables where it is not implemented.
std::string ObjectCountSource();

// "GDI 31, USER 4, heap 120697 bytes, committed 5844992 bytes".
std::string DescribeResources(const ProcessResources& resources);
