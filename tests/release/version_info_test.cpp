// The version block of the shipped saver, read the way Explorer reads it, and
// the numbered resources that its code and the display settings ask for.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "../../resources/resource_ids.h"

namespace {

std::vector<char> ReadVersionBlock(const char* path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    std::vector<char> block(size);
    if (size == 0 || !GetFileVersionInfoA(path, 0, size, block.data())) {
        block.clear();
    }
    return block;
}

std::string StringValue(std::vector<char>& block, const char* name) {
    const std::string key = std::string("\\StringFileInfo\\040904E4\\") + name;
    char* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) || value == nullptr) {
        return "(missing)";
    }
    return std::string(value);
}

TEST(VersionInfo, NamesTheProductAndCarriesTheBuildVersion) {
    std::vector<char> block = ReadVersionBlock(QUILLMOOR_SAVER_PATH);
    ASSERT_FALSE(block.empty()) << "no version block in " << QUILLMOOR_SAVER_PATH;

    EXPECT_EQ("Quillmoor", StringValue(block, "ProductName"));
    EXPECT_EQ("Quillmoor", StringValue(block, "FileDescription"));
    EXPECT_EQ(QUILLMOOR_EXPECTED_VERSION, StringValue(block, "FileVersion"));
    EXPECT_EQ(QUILLMOOR_EXPECTED_VERSION, StringValue(block, "ProductVersion"));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_NE(nullptr, fixed);
    EXPECT_EQ(0xFEEF04BDu, fixed->dwSignature);
    EXPECT_EQ(MAKELONG(QUILLMOOR_EXPECTED_MINOR, QUILLMOOR_EXPECTED_MAJOR), fixed->dwFileVersionMS);
    EXPECT_EQ(MAKELONG(0, QUILLMOOR_EXPECTED_PATCH), fixed->dwFileVersionLS);
    // Plain 32-bit Windows, not NT only: the saver also runs on the 95/98 family.
    EXPECT_EQ(static_cast<DWORD>(VOS__WINDOWS32), fixed->dwFileOS) << "FILEOS 0x" << std::hex << fixed->dwFileOS;
}

// The numbers come from the one header that the resource script and the code
// share: the description the display settings list, the class's icon, and
// no settings dialog, which the settings request relies on to show nothing.
TEST(SaverResources, HoldWhatTheCodeAsksForByNumber) {
    HMODULE saver = LoadLibraryExA(QUILLMOOR_SAVER_PATH, NULL, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, saver) << "cannot open " << QUILLMOOR_SAVER_PATH << " for its resources";

    char description[64] = {};
    const int length = LoadStringA(saver, SaverDescriptionString, description, sizeof description);
    EXPECT_EQ("Quillmoor", std::string(description, length > 0 ? static_cast<size_t>(length) : 0))
        << "string " << SaverDescriptionString;
    EXPECT_NE(nullptr, FindResourceA(saver, MAKEINTRESOURCEA(SaverIconResource), RT_GROUP_ICON))
        << "no icon " << SaverIconResource;
    EXPECT_EQ(nullptr, FindResourceA(saver, MAKEINTRESOURCEA(SettingsDialogTemplate), RT_DIALOG))
        << "a dialog template " << SettingsDialogTemplate << " is there";
    FreeLibrary(saver);
}

}  // namespace
