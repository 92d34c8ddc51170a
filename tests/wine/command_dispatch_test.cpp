// The dispatcher in-process: name skipping, a preview of a handle that is no
// window refused before the saver's class is registered, and the owner the
// settings request gives its dialog.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "command_dispatch.h"
#include "import_hook.h"
#include "program_name.h"
#include "saver_state.h"
#include "saver_test_windows.h"

namespace {

struct NameCase {
    const char* name;
    const char* commandLine;
    const char* rest;
};

const NameCase kNameCases[] = {
    {"unquoted name ends at the first blank", "quillmoor.scr /s", "/s"},
    {"quoted name with blanks is skipped whole", "\"C:\\Program Files\\quillmoor.scr\" /s", "/s"},
    // The string ends at its \0, and the bytes after it read as " /s": a
    // name skip that stepped past the end would hand on a full-screen request.
    {"quoted name without its closing quote leaves nothing", "\"C:\\a b\\quillmoor.scr\0 /s", ""},
    {"tabs and blanks after the name are skipped", "quillmoor.scr \t  /p 12", "/p 12"},
    {"only the name", "quillmoor.scr", ""},
    {"empty command line", "", ""},
    {"quote right after the name's closing quote stays", "\"a\"\"b\"", "\"b\""},
    // Folder names in the ANSI code page, such as a user folder "Jos\xE9"
    // (0xE9 in code page 1252): bytes of 0x80 and above are above the blank,
    // not below it as they would be read as signed chars.
    {"unquoted name with bytes of 0x80 and above", "C:\\Users\\Jos\xE9\\quillmoor.scr /s", "/s"},
    {"unquoted name ending in a byte of 0x80 and above", "C:\\Jos\xE9 /p 12", "/p 12"},
    {"quoted name with bytes of 0x80 and above and a blank",
     "\"C:\\Jos\xE9 Mar\xED" "a\\quillmoor.scr\" /s", "/s"},
    {"a byte of 0x80 and above after the name is not skipped", "\"C:\\Jos\xE9\\quillmoor.scr\" \xE9/s",
     "\xE9/s"},
};

TEST(SkipProgramName, Table) {
    for (const NameCase& c : kNameCases) {
        EXPECT_STREQ(c.rest, SkipProgramName(c.commandLine)) << c.name;
    }
}

// A preview of a handle that is no window is refused before anything of the
// saver is made. That it ends with -1 and makes no window, the end-to-end test
// of the rejected requests shows for every kind of request, from outside; only
// here can it be seen that the class was never registered. A preview handed
// to CreateWindowExA with such a parent would fail there too, and end the same.
TEST(DispatchSaverCommand, PreviewOfAHandleThatIsNoWindowIsRefusedBeforeTheClassIsRegistered) {
    ResetSaverState();
    UnregisterClassA(SaverClassName, GetModuleHandleA(NULL));
    EXPECT_EQ(-1, DispatchSaverCommand(GetModuleHandleA(NULL), "/p 4000000000"));
    EXPECT_FALSE(SaverClassRegistered()) << "the saver's class was registered";
    UnregisterClassA(SaverClassName, GetModuleHandleA(NULL));
}

// The settings request as it reaches DialogBoxParamA: the dialog the saver
// asks for and the owner it chose. The test program has no dialog 2003
// either, so the real call fails as the saver's does, with -1.
struct DialogCall {
    HINSTANCE instance;
    uintptr_t dialog;
    HWND owner;
};

typedef INT_PTR(WINAPI* DialogBoxFunction)(HINSTANCE, LPCSTR, HWND, DLGPROC, LPARAM);
DialogBoxFunction realDialogBox = nullptr;
std::vector<DialogCall> dialogCalls;

INT_PTR WINAPI RecordingDialogBox(HINSTANCE instance, LPCSTR dialog, HWND owner, DLGPROC procedure,
                                  LPARAM parameter) {
    dialogCalls.push_back(DialogCall{instance, reinterpret_cast<uintptr_t>(dialog), owner});
    return realDialogBox(instance, dialog, owner, procedure, parameter);
}

// The number a saver's settings request asks for, written here rather than
// taken from resource_ids.h, which the code reads too.
const uintptr_t SettingsDialogNumber = 2003;

enum SettingsOwner { NoOwner, TheGivenWindow, TheForegroundWindow };

struct SettingsCase {
    const char* name;
    const char* text;
    bool withHandle;  // the handle of a window follows the text
    SettingsOwner owner;
};

const SettingsCase kSettingsCases[] = {
    {"no switch: no owner", "", false, NoOwner},
    {"/c alone: the foreground window", "/c", false, TheForegroundWindow},
    {"/c: joined to a window's handle: that window", "/c:", true, TheGivenWindow},
    {"/c: with a handle that is no window: the foreground window", "/c:4000000000", false, TheForegroundWindow},
    {"/c and a blank: the handle is not read", "/c ", true, TheForegroundWindow},
};

TEST(DispatchSaverCommand, SettingsAskForDialog2003OwnedAsTheSwitchSays) {
    TestWindowsGuard windows;
    HWND given = CreateHostWindow(FixtureHostWidth, FixtureHostHeight, 40, 40);
    HWND front = CreateHostWindow(FixtureHostWidth, FixtureHostHeight, 60, 60);
    ASSERT_NE(nullptr, given);
    ASSERT_NE(nullptr, front);
    // A foreground of NULL would agree with a saver that passed no owner.
    ASSERT_TRUE(BringToFront(front)) << "the window put in front is not the foreground";
    ImportRedirection dialog("user32.dll", "DialogBoxParamA", reinterpret_cast<void*>(RecordingDialogBox));
    realDialogBox = reinterpret_cast<DialogBoxFunction>(dialog.original);
    ASSERT_NE(nullptr, realDialogBox) << "DialogBoxParamA is not imported by the test program";
    for (const SettingsCase& c : kSettingsCases) {
        ResetSaverState();
        dialogCalls.clear();
        const std::string text =
            std::string(c.text) + (c.withHandle ? std::to_string(reinterpret_cast<uintptr_t>(given)) : "");
        EXPECT_EQ(-1, DispatchSaverCommand(GetModuleHandleA(NULL), text.c_str())) << c.name;
        ASSERT_EQ(1u, dialogCalls.size()) << c.name;
        EXPECT_EQ(GetModuleHandleA(NULL), dialogCalls[0].instance) << c.name;
        EXPECT_EQ(SettingsDialogNumber, dialogCalls[0].dialog) << c.name;
        const HWND expected = c.owner == NoOwner ? NULL : c.owner == TheGivenWindow ? given : front;
        EXPECT_EQ(expected, dialogCalls[0].owner) << c.name;
    }
}

}  // namespace
