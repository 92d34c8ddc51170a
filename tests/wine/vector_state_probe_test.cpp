// The probe that asks the system whether SSE instructions may run, on a
// system that allows them: it must say so, leave the thread's chain of
// exception frames as it found it, and let the saver's window pick the widest
// path the CPU has.
#include <gtest/gtest.h>
#include <windows.h>

#include "cpu_features.h"
#include "frame_render.h"
#include "pattern_engine.h"
#include "pattern_window_proc.h"
#include "vector_state_probe.h"

namespace {

void* HandlerChain() {
    void* head;
    __asm__ __volatile__("movl %%fs:0, %0" : "=r"(head));
    return head;
}

TEST(VectorStateProbe, CurrentSystemSavesTheStateAndKeepsTheHandlerChain) {
    void* before = HandlerChain();
    EXPECT_TRUE(SystemSavesVectorState());
    EXPECT_EQ(before, HandlerChain());
}

LRESULT CALLBACK PatternOnly(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return PatternWindowProc(window, message, wParam, lParam);
}

TEST(VectorStateProbe, WindowCreationKeepsTheWidestPathTheCpuHas) {
    // As a system without saved vector state would have left it.
    SetVectorStateSaved(false);
    UseWidestRenderPath();
    ASSERT_EQ(RenderPathScalar, ActiveRenderPath());

    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = PatternOnly;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.lpszClassName = "VectorStateProbeTest";
    ASSERT_NE(0, RegisterClassA(&windowClass));
    HWND window = CreateWindowExA(0, "VectorStateProbeTest", "probe", WS_POPUP, 0, 0, 64, 48, NULL, NULL,
                                  GetModuleHandleA(NULL), NULL);
    ASSERT_NE(static_cast<HWND>(NULL), window);

    UseWidestRenderPath();
    const RenderPath widest = RenderPathAvailable(RenderPathAvx2)   ? RenderPathAvx2
                              : RenderPathAvailable(RenderPathSse2) ? RenderPathSse2
                                                                    : RenderPathScalar;
    EXPECT_EQ(widest, ActiveRenderPath());
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __asm__ __volatile__("cpuid" : "=a"(eax), "=b"(ebx), "=c"(ecx), "=d"(edx) : "a"(1));
    if ((edx & (1u << 26)) != 0) {
        EXPECT_NE(RenderPathScalar, ActiveRenderPath()) << "the CPU has SSE2 but the probe ruled it out";
    }
    DestroyWindow(window);
}

}  // namespace
