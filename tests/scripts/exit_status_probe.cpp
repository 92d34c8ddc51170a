// A GoogleTest program declared as every in-process Windows test is, whose
// one case fails when its environment asks it to: exit_status_test.sh runs it
// through ctest both ways and reads ctest's verdict back, so a verdict taken
// from anything but the program's exit status shows there.
#include <gtest/gtest.h>
#include <windows.h>

TEST(ExitStatusProbe, FailsOnlyWhenAsked) {
    char asked[8] = {};
    const DWORD length = GetEnvironmentVariableA("QUILLMOOR_PROBE_FAILS", asked, sizeof asked);
    EXPECT_EQ(0u, length) << "asked to fail by QUILLMOOR_PROBE_FAILS=" << asked;
}
