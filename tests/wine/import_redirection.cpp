// The guard object of import_hook.h, which reports a lost redirection as a
// test failure.
#include "import_hook.h"

#include <gtest/gtest.h>

ImportRedirection::ImportRedirection(const char* dllName, const char* name, void* to)
    : dll(dllName), replacement(to), original(ReplaceImportedFunction(dllName, name, to)) {}

ImportRedirection::~ImportRedirection() {
    if (original != NULL) {
        EXPECT_TRUE(RestoreImportedFunction(dll, replacement, original)) << dll << ": the redirection was lost";
    }
}
