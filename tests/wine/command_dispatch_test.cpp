// The dispatcher in-process: name skipping, and a preview of a handle that is
// no window refused before the saver's class is registered.
#include <gtest/gtest.h>
#include <windows.h>

#include "command_dispatch.h"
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

}  // namespace
