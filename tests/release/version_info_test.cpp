// The version block of the shipped saver, read the way Explorer reads it, and
// the numbered resources that the display settings and its code ask for.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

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

// The display settings list a saver under its string 1 and show its icon
// group 100, asking for both by those numbers; they are read here by the
// same numbers, not through resource_ids.h, which the code and the resource
// script share and which could move both away from them together. The
// settings request asks for dialog 2003, which must not be there.
const UINT SystemDescriptionString = 1;
const WORD SystemIconGroup = 100;
const WORD SettingsDialogNumber = 2003;

// An icon group as it lies in the file: a header and one entry per image.
#pragma pack(push, 2)
struct IconGroupEntry {
    BYTE width;
    BYTE height;
    BYTE colourCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytesInResource;
    WORD id;
};
struct IconGroupHeader {
    WORD reserved;
    WORD type;  // 1 for icons
    WORD count;
};
#pragma pack(pop)

TEST(SaverResources, HoldWhatTheSystemAndTheCodeAskForByNumber) {
    HMODULE saver = LoadLibraryExA(QUILLMOOR_SAVER_PATH, NULL, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, saver) << "cannot open " << QUILLMOOR_SAVER_PATH << " for its resources";

    char description[64] = {};
    const int length = LoadStringA(saver, SystemDescriptionString, description, sizeof description);
    EXPECT_EQ("Quillmoor", std::string(description, length > 0 ? static_cast<size_t>(length) : 0))
        << "string " << SystemDescriptionString;

    // One 32 x 32 image of 16 colours.
    HRSRC icon = FindResourceA(saver, MAKEINTRESOURCEA(SystemIconGroup), RT_GROUP_ICON);
    EXPECT_NE(nullptr, icon) << "no icon group " << SystemIconGroup;
    if (icon != nullptr) {
        const BYTE* group = static_cast<const BYTE*>(LockResource(LoadResource(saver, icon)));
        ASSERT_NE(nullptr, group);
        ASSERT_LE(sizeof(IconGroupHeader) + sizeof(IconGroupEntry), SizeofResource(saver, icon));
        const IconGroupHeader* header = reinterpret_cast<const IconGroupHeader*>(group);
        const IconGroupEntry* entry = reinterpret_cast<const IconGroupEntry*>(group + sizeof(IconGroupHeader));
        EXPECT_EQ(1, header->type);
        EXPECT_EQ(1, header->count) << "images in icon group " << SystemIconGroup;
        EXPECT_EQ(32, entry->width);
        EXPECT_EQ(32, entry->height);
        EXPECT_EQ(16, entry->colourCount);
        EXPECT_NE(nullptr, FindResourceA(saver, MAKEINTRESOURCEA(entry->id), RT_ICON))
            << "the group's image " << entry->id << " is missing";
    }

    EXPECT_EQ(nullptr, FindResourceA(saver, MAKEINTRESOURCEA(SettingsDialogNumber), RT_DIALOG))
        << "a dialog template " << SettingsDialogNumber << " is there";
    FreeLibrary(saver);
}

}  // namespace
