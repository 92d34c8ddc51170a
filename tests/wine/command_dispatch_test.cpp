// The dispatcher in-process: name skipping and the requests that end without
// a window.
#include <gtest/gtest.h>
#include <windows.h>

#include "command_dispatch.h"
#include "program_name.h"
#include "saver_state.h"

namespace {

struct NameCase {
    const char* name;
    const char* commandLine;
    const char* rest;
};

const NameCase kNameCases[] = {
    {"unquoted name ends at the first blank", "quillmoor.scr /s", "/s"},
    {"quoted name with blanks is skipped whole", "\"C:\\Program Files\\quillmoor.scr\" /s", "/s"},
    {"quoted name without its closing quote leaves nothing", "\"C:\\a b\\quillmoor.scr /s", ""},
    {"tabs and blanks after the name are skipped", "quillmoor.scr \t  /p 12", "/p 12"},
    {"only the name", "quillmoor.scr", ""},
    {"empty command line", "", ""},
    {"quote right after the name's closing quote stays", "\"a\"\"b\"", "\"b\""},
};

TEST(SkipProgramName, Table) {
    for (const NameCase& c : kNameCases) {
        EXPECT_STREQ(c.rest, SkipProgramName(c.commandLine)) << c.name;
    }
}

struct RejectCase {
    const char* name;
    const char* text;
};

const RejectCase kRejectCases[] = {
    {"unknown letter", "/x"},
    {"question mark", "/?"},
    {"preview without handle", "/p"},
    {"preview with letters", "/p abc"},
    {"preview with a colon", "/p:345"},
    {"tab before the letter", "/\ts"},
    {"byte of 128 or more", "/\x80"},
    {"byte of 255", "\xff"},
    {"preview of a handle that is no window", "/p 4000000000"},
};

TEST(DispatchSaverCommand, RejectedRequestsEndWithMinusOne) {
    for (const RejectCase& c : kRejectCases) {
        ResetSaverState();
        EXPECT_EQ(-1, DispatchSaverCommand(GetModuleHandleA(NULL), c.text)) << c.name;
        EXPECT_EQ(NULL, SaverState.mainWindow) << c.name;
    }
}

TEST(DispatchSaverCommand, SettingsFindNoDialogAndEndWithMinusOne) {
    const char* const texts[] = {"", "/c", "/c 678", "/c:678", "C"};
    for (const char* text : texts) {
        ResetSaverState();
        EXPECT_EQ(-1, DispatchSaverCommand(GetModuleHandleA(NULL), text)) << text;
    }
}

}  // namespace
