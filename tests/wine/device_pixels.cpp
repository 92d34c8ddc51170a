// Copies a rectangle of a device context into a 32-bit top-down section so
// that the tests compare plain colour values, whatever the screen's depth.
#include "device_pixels.h"

#include <gtest/gtest.h>

// GDI converts the colours during the blit, and the result is read straight from the section's
// memory.
std::vector<uint32_t> ReadDevicePixels(HDC source, int left, int top, int width, int height) {
    if (width <= 0 || height <= 0) {
        return std::vector<uint32_t>();
    }
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    BITMAPINFO info;
    ZeroMemory(&info, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height puts the top row first: with width 4, x 1, y 2 is element 9.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP copy = CreateDIBSection(NULL, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    if (copy == NULL) {
        ADD_FAILURE() << "no bitmap to copy the pixels into";
        return pixels;
    }
    HDC memory = CreateCompatibleDC(source);
    HGDIOBJ replaced = SelectObject(memory, copy);
    BitBlt(memory, 0, 0, width, height, source, left, top, SRCCOPY);
    // GDI may batch the blit, so it must finish before the memory is read directly.
    GdiFlush();
    const uint32_t* row = static_cast<const uint32_t*>(bits);
    for (size_t k = 0; k < pixels.size(); ++k) {
        // The high byte holds no colour and may be anything.
        pixels[k] = row[k] & 0x00FFFFFFu;
    }
    // A bitmap still selected into a context cannot be deleted.
    SelectObject(memory, replaced);
    DeleteDC(memory);
    DeleteObject(copy);
    return pixels;
}
