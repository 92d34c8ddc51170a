// The shipped saver, running full screen, flooded with posted messages from
// another process: it closes once, with 0, and never makes a second window.
// Every window creation on the desktop is watched while it runs, so a window
// that came and went between two looks is still counted.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <set>
#include <string>

namespace {

std::set<HWND> saverWindowsCreated;

bool IsSaverClass(HWND window) {
    char className[64] = "";
    GetClassNameA(window, className, sizeof className);
    return std::strcmp(className, "WindowsScreenSaverClass") == 0;
}

void CALLBACK WindowCreated(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD, DWORD) {
    if (object != OBJID_WINDOW || child != CHILDID_SELF || window == NULL) {
        return;
    }
    // The platform gives the process windows of its own (input method, COM);
    // only the saver's class counts, from whichever process.
    if (IsSaverClass(window)) {
        saverWindowsCreated.insert(window);
    }
}

// Runs the message loop of this thread, which delivers the window events,
// until the process ends or the time is up.
bool PumpUntilEnded(HANDLE process, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD waited = GetTickCount() - start;
        if (waited >= milliseconds) {
            return false;
        }
        const DWORD result = MsgWaitForMultipleObjects(1, &process, FALSE, milliseconds - waited, QS_ALLINPUT);
        MSG message;
        while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&message);
        }
        if (result == WAIT_OBJECT_0) {
            return true;
        }
    }
}

PROCESS_INFORMATION Start(const std::string& commandLine, HANDLE output) {
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    if (output != NULL) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output;
        startup.hStdError = output;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    }
    PROCESS_INFORMATION process;
    ZeroMemory(&process, sizeof process);
    std::string mutableLine = commandLine;
    if (!CreateProcessA(NULL, &mutableLine[0], NULL, NULL, output != NULL, 0, NULL, NULL, &startup, &process)) {
        ZeroMemory(&process, sizeof process);
    }
    return process;
}

std::string ReadAll(HANDLE file) {
    std::string text;
    char buffer[512];
    DWORD got = 0;
    SetFilePointer(file, 0, NULL, FILE_BEGIN);
    while (ReadFile(file, buffer, sizeof buffer, &got, NULL) && got > 0) {
        text.append(buffer, got);
    }
    return text;
}

TEST(SaverFlood, ClosesOnceWithZeroAndMakesOneWindow) {
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, NULL, WindowCreated, 0, 0,
                                         WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
    ASSERT_NE(static_cast<HWINEVENTHOOK>(NULL), hook);

    PROCESS_INFORMATION saver = Start(std::string("\"") + QUILLMOOR_SAVER_PATH + "\" /s", NULL);
    ASSERT_NE(static_cast<HANDLE>(NULL), saver.hProcess) << "could not start " << QUILLMOOR_SAVER_PATH;

    SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
    char outputPath[MAX_PATH];
    GetTempPathA(MAX_PATH, outputPath);
    GetTempFileNameA(outputPath, "fld", 0, outputPath);
    HANDLE output = CreateFileA(outputPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, NULL);
    PROCESS_INFORMATION flood = Start(std::string("\"") + QUILLMOOR_FLOOD_PATH + "\" 3000", output);
    ASSERT_NE(static_cast<HANDLE>(NULL), flood.hProcess) << "could not start " << QUILLMOOR_FLOOD_PATH;

    const bool saverEnded = PumpUntilEnded(saver.hProcess, 30000);
    const bool floodEnded = PumpUntilEnded(flood.hProcess, 30000);
    // Events still on their way from the server.
    PumpUntilEnded(GetCurrentProcess(), 500);
    UnhookWinEvent(hook);

    DWORD floodExit = 0;
    GetExitCodeProcess(flood.hProcess, &floodExit);
    const std::string report = ReadAll(output);
    CloseHandle(output);
    DeleteFileA(outputPath);

    if (!saverEnded) {
        TerminateProcess(saver.hProcess, 99);
    }
    ASSERT_TRUE(saverEnded) << "the saver was still running 30 s into the flood; flooder said:\n" << report;
    ASSERT_TRUE(floodEnded);
    EXPECT_EQ(0u, floodExit) << report;
    EXPECT_NE(std::string::npos, report.find("window gone")) << report;

    DWORD saverExit = 0;
    GetExitCodeProcess(saver.hProcess, &saverExit);
    EXPECT_EQ(0u, saverExit);
    EXPECT_EQ(1u, saverWindowsCreated.size()) << "windows of the saver created";
    std::printf("%s", report.c_str());

    CloseHandle(saver.hProcess);
    CloseHandle(saver.hThread);
    CloseHandle(flood.hProcess);
    CloseHandle(flood.hThread);
}

}  // namespace
