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

// One row for each kind of request that ends with -1; every spelling of
// each is a row of the scan's own table.
struct MinusOneCase {
    const char* name;
    const char* text;
};

const MinusOneCase kMinusOneCases[] = {
    {"settings with no owner: no dialog template", ""},
    {"settings owned by a handle that is no window", "/c:678"},
    {"unknown letter", "/x"},
    {"preview without handle", "/p"},
    {"preview of a handle that is no window", "/p 4000000000"},
    {"password change outside the 95/98 family", "/a"},
};

TEST(DispatchSaverCommand, EndsWithMinusOneAndNoWindow) {
    for (const MinusOneCase& c : kMinusOneCases) {
        ResetSaverState();
        EXPECT_EQ(-1, DispatchSaverCommand(GetModuleHandleA(NULL), c.text)) << c.name;
        EXPECT_EQ(NULL, SaverState.mainWindow) << c.name;
        // The password row holds only where Wine reports the NT family.
        ASSERT_FALSE(SaverState.isWin9x) << c.name;
    }
}

}  // namespace
