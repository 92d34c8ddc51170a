// Starting the programs under test, waiting on them with a message pump,
// and reading what the screen shows of their windows.
#include "program_support.h"

#include "device_pixels.h"
#include "message_pump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

// A failed start is recorded as a test failure and gives back a NULL process, which WaitForExit,
// CloseProgram and PollWhileRunning each check for, so a caller may pass the result on unchecked.
StartedProgram StartProgram(const std::string& path, const std::string& arguments, const std::string& directory,
                            HANDLE output) {
    StartedProgram program = {NULL, 0};
    // The quotes keep a path with spaces one argument: C:\a b\x.exe with /s becomes "C:\a b\x.exe"
    // /s.
    std::string commandLine = "\"" + path + "\"" + (arguments.empty() ? "" : " " + arguments);
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    if (output != NULL) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = output;
        startup.hStdError = output;
    }
    PROCESS_INFORMATION info;
    // Handles are inherited only when there is an output handle to pass on, and that handle must
    // itself be inheritable. An empty directory becomes NULL, which starts the program in this
    // process's current directory.
    if (CreateProcessA(path.c_str(), &commandLine[0], NULL, NULL, output != NULL ? TRUE : FALSE, 0, NULL,
                       directory.empty() ? NULL : directory.c_str(), &startup, &info)) {
        // Closing the thread's handle does not end the thread; only the process handle is kept for
        // waiting.
        CloseHandle(info.hThread);
        program.process = info.hProcess;
        program.id = info.dwProcessId;
    } else {
        ADD_FAILURE() << "could not start " << commandLine << ": error " << GetLastError();
    }
    return program;
}

DWORD WaitForExit(const StartedProgram& program, DWORD timeoutMs) {
    if (program.process == NULL) {
        return STILL_ACTIVE;
    }
    const DWORD start = GetTickCount();
    for (;;) {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
        // 0x20, 32 ms. Taking the elapsed time anew on each pass keeps a stream of messages from
        // stretching the wait.
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs) {
            return STILL_ACTIVE;
        }
        // With one handle, WAIT_OBJECT_0 means the process has ended; arriving messages wake the
        // wait with the next value and are dispatched below.
        const DWORD woke = MsgWaitForMultipleObjects(1, &program.process, FALSE, timeoutMs - elapsed, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0) {
            DWORD code = STILL_ACTIVE;
            GetExitCodeProcess(program.process, &code);
            return code;
        }
        DispatchQueuedMessages();
    }
}

// Clears the handle in the caller's record, so a second call does nothing.
void CloseProgram(StartedProgram& program) {
    if (program.process == NULL) {
        return;
    }
    if (WaitForSingleObject(program.process, 0) == WAIT_TIMEOUT) {
        TerminateProcess(program.process, 99);
        // TerminateProcess only starts the ending; this waits, for 5 seconds at most, until the
        // process is really gone.
        WaitForSingleObject(program.process, 5000);
    }
    CloseHandle(program.process);
    program.process = NULL;
}

namespace {

// Handed to the enumeration callbacks through their LPARAM. The strings are borrowed and must
// outlive the search; found stays NULL until a window matches.
struct WindowSearch {
    DWORD processId;
    const char* className;
    const char* title;
    HWND found;
};

// Class and title must be equal in full, case included. The buffers hold 63 characters and a
// terminator, so the names sought must fit in that.
bool Matches(HWND window, const WindowSearch& search) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char className[64] = {0};
    char title[64] = {0};
    GetClassNameA(window, className, sizeof className);
    GetWindowTextA(window, title, sizeof title);
    return owner == search.processId && std::strcmp(className, search.className) == 0 &&
           std::strcmp(title, search.title) == 0 && IsWindowVisible(window);
}

BOOL CALLBACK MatchChild(HWND window, LPARAM context) {
    WindowSearch* search = reinterpret_cast<WindowSearch*>(context);
    if (Matches(window, *search)) {
        search->found = window;
    }
    // Returning FALSE stops the enumeration, so the first match is the one kept.
    return search->found == NULL;
}

// A preview is a child of a window of another process, so children are
// searched too.
BOOL CALLBACK MatchTopLevel(HWND window, LPARAM context) {
    WindowSearch* search = reinterpret_cast<WindowSearch*>(context);
    if (Matches(window, *search)) {
        search->found = window;
    } else {
        // EnumChildWindows visits all descendants, not just direct children; its result shows in
        // search->found.
        EnumChildWindows(window, MatchChild, context);
    }
    return search->found == NULL;
}

}  // namespace

bool PollWhileRunning(const StartedProgram& program, DWORD timeoutMs, const char* awaited,
                      const std::function<bool()>& done) {
    if (program.process == NULL) {
        return false;  // StartProgram has said why
    }
    const DWORD start = GetTickCount();
    for (;;) {
        // Asked before the checks on the process and the clock, so a condition already met counts
        // even if the program has just ended or the timeout is 0.
        if (done()) {
            return true;
        }
        if (WaitForSingleObject(program.process, 0) != WAIT_TIMEOUT) {
            DWORD code = STILL_ACTIVE;
            GetExitCodeProcess(program.process, &code);
            ADD_FAILURE() << "the program ended with " << code << " before " << awaited;
            return false;
        }
        if (GetTickCount() - start >= timeoutMs) {
            return false;
        }
        PumpFor(20);
    }
}

HWND WaitForProgramWindow(const StartedProgram& program, const char* className, const char* title,
                          DWORD timeoutMs) {
    WindowSearch search = {program.id, className, title, NULL};
    // The result can be ignored: found is still NULL after a timeout or an early end.
    PollWhileRunning(program, timeoutMs, "its window appeared", [&search] {
        EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&search));
        return search.found != NULL;
    });
    return search.found;
}

namespace {

// A temporary file that a started program inherits as its output: a file
// rather than a pipe, so nothing has to read while the program runs.
HANDLE CreateOutputFile(const std::string& program, std::string* outputPath) {
    char path[MAX_PATH] = {0};
    char directory[MAX_PATH] = {0};
    GetTempPathA(MAX_PATH, directory);
    // With 0 as its number, GetTempFileNameA also creates the file to reserve the name. Hence
    // CREATE_ALWAYS below opens an existing file, and a failed open still has one to delete.
    if (GetTempFileNameA(directory, "qmo", 0, path) == 0) {
        ADD_FAILURE() << "no temporary file for the output of " << program;
        return INVALID_HANDLE_VALUE;
    }
    *outputPath = path;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
    HANDLE output = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, NULL);
    if (output == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "could not open " << path;
        DeleteFileA(path);
    }
    return output;
}

// What the program has written into its output file so far.
std::string OutputSoFar(const std::string& outputPath) {
    std::string text;
    // A handle of its own starts reading at offset 0, while the inherited one stands where the
    // last write ended.
    HANDLE file = CreateFileA(outputPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        return text;
    }
    char buffer[512];
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with 0 bytes, which ends the loop.
    while (ReadFile(file, buffer, sizeof buffer, &got, NULL) && got > 0) {
        text.append(buffer, got);
    }
    CloseHandle(file);
    return text;
}

}  // namespace

std::string RunForOutput(const std::string& path, const std::string& arguments, DWORD timeoutMs,
                         DWORD* exitCode) {
    *exitCode = STILL_ACTIVE;
    std::string outputPath;
    HANDLE output = CreateOutputFile(path, &outputPath);
    if (output == INVALID_HANDLE_VALUE) {
        return std::string();
    }
    StartedProgram program = StartProgram(path, arguments, std::string(), output);
    *exitCode = WaitForExit(program, timeoutMs);
    CloseProgram(program);
    // The file was opened without delete sharing, so this handle must be closed before DeleteFileA
    // can remove it.
    CloseHandle(output);
    std::string text = OutputSoFar(outputPath);
    DeleteFileA(outputPath.c_str());
    return text;
}

std::vector<uint32_t> ReadScreenPixels(const RECT& area) {
    // The screen, not the window's own context: the window belongs to
    // another process, and only the screen shows what it has drawn.
    HDC screen = GetDC(NULL);
    std::vector<uint32_t> pixels =
        ReadDevicePixels(screen, area.left, area.top, area.right - area.left, area.bottom - area.top);
    ReleaseDC(NULL, screen);
    return pixels;
}

bool WindowKeepsDrawing(HWND window, DWORD timeoutMs) {
    RECT area;
    if (!IsWindow(window) || !IsWindowVisible(window) || !GetWindowRect(window, &area)) {
        return false;
    }
    RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // Only the part on the screen can be compared: a window from x = -10 to 100 is read from 0 to
    // 100. One wholly outside counts as not drawing.
    if (!IntersectRect(&area, &area, &screen)) {
        return false;
    }
    std::vector<uint32_t> shown = ReadScreenPixels(area);
    int changes = 0;
    const DWORD start = GetTickCount();
    do {
        PumpFor(50);
        if (!IsWindow(window)) {
            return false;
        }
        std::vector<uint32_t> now = ReadScreenPixels(area);
        if (!std::equal(now.begin(), now.end(), shown.begin(), shown.end())) {
            // Frames A, A, B, C give the first change at B and the second at C, which returns
            // true.
            if (++changes == 2) {
                return true;
            }
            // The newest picture becomes the one to compare with, so a single change is not
            // counted again on the next look.
            shown.swap(now);
        }
    } while (GetTickCount() - start < timeoutMs);
    return false;
}
