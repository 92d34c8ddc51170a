// The command-line scan: which request a text names, and the handle after it.
// Every spelling of every request is a row here; the dispatcher and the
// end-to-end tests keep one row for each kind of request.
#include <gtest/gtest.h>

#include "command_scan.h"

namespace {

// One row: text goes to the scan as it stands, and name serves only to label a failure.
struct ScanCase {
    const char* name;
    const char* text;
    SaverRequestKind kind;
    // Checked in every row, also where the request takes no handle: "/s /p 12" must give 0, not
    // 12.
    uint32_t handle;
};

// The separator rule differs by letter: "/p 345" gives 345 and "/p:345" gives 0, while "/c:678"
// gives 678 and "/c 678" gives 0. 4000000000 lies above 2^31, so the handle must stay unsigned.
// Bytes from 128 up are negative where char is signed, and must still be rejected.
const ScanCase kScanCases[] = {
    {"empty text is settings with no owner", "", RequestSettingsUnowned, 0},
    {"only blanks is settings with no owner", "   ", RequestSettingsUnowned, 0},
    {"lower-case s", "s", RequestFullScreen, 0},
    {"dash s", "-s", RequestFullScreen, 0},
    {"slash S", "/S", RequestFullScreen, 0},
    {"mixed leads", " //--s", RequestFullScreen, 0},
    {"the rest after s is ignored", "/s /p 12", RequestFullScreen, 0},
    {"preview with blank", "/p 345", RequestPreview, 345},
    {"preview joined", "/p345", RequestPreview, 345},
    {"preview with several blanks", "/p   345", RequestPreview, 345},
    {"l is preview", "/l 345", RequestPreview, 345},
    {"L is preview", "L345", RequestPreview, 345},
    {"leading zero and trailing letter", "/p 0123x", RequestPreview, 123},
    {"preview alone", "/p", RequestPreview, 0},
    {"preview with letters", "/p abc", RequestPreview, 0},
    {"a handle no window has is read all the same", "/p 4000000000", RequestPreview, 4000000000u},
    {"colon stops the preview handle", "/p:345", RequestPreview, 0},
    {"tab before the preview handle", "/p\t345", RequestPreview, 0},
    {"settings with colon owner", "/c:678", RequestSettings, 678},
    {"settings with blank owner uses none", "/c 678", RequestSettings, 0},
    {"settings alone", "/c", RequestSettings, 0},
    {"settings with colon and nothing", "/C:", RequestSettings, 0},
    {"upper-case C alone", "C", RequestSettings, 0},
    {"change password", "/a 345", RequestChangePassword, 345},
    {"change password joined", "A345", RequestChangePassword, 345},
    {"change password ignores a colon", "/a:345", RequestChangePassword, 0},
    {"change password alone", "/a", RequestChangePassword, 0},
    {"unknown letter", "/x", RequestRejected, 0},
    {"question mark", "/?", RequestRejected, 0},
    {"tab before the letter", "/\ts", RequestRejected, 0},
    {"byte of 128", "/\x80", RequestRejected, 0},
    {"byte of 255", "\xff", RequestRejected, 0},
    {"byte of 233 after a blank", " \xe9", RequestRejected, 0},
    {"the switch in quotes", "\"/s\"", RequestRejected, 0},
};

TEST(ScanSaverCommand, Table) {
    for (const ScanCase& c : kScanCases) {
        const SaverRequest request = ScanSaverCommand(c.text);
        // EXPECT_EQ does not end the test, so one run reports each failing row, with kind and
        // handle judged apart.
        EXPECT_EQ(c.kind, request.kind) << c.name;
        EXPECT_EQ(c.handle, request.handle) << c.name;
    }
}

// The last digit of 4294967297 makes 429496729 * 10 + 7, which is 2^32 + 1 and leaves 1.
TEST(ParseWindowHandle, WrapsModulo2To32) {
    EXPECT_EQ(4294967295u, ParseWindowHandle("4294967295"));
    EXPECT_EQ(0u, ParseWindowHandle("4294967296"));
    EXPECT_EQ(1u, ParseWindowHandle("4294967297"));
    // The minus sign is no digit, so the number ends before it starts; the result is 0, not a
    // negated 5.
    EXPECT_EQ(0u, ParseWindowHandle("-5"));
    // No digits also give 0, so a caller cannot tell a missing handle from a written 0.
    EXPECT_EQ(0u, ParseWindowHandle(""));
}

}  // namespace
