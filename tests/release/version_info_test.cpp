// The shipped saver's resources read whole, the way the system and Explorer
// read them: every resource the file holds against the table of those it
// should, the string table, the version block with each of its strings, the
// icon, and the manifest.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <cwchar>
#include <tuple>
#include <vector>

namespace {

// The display settings list a saver under its string 1 and show its icon
// group 100, asking for both by those numbers; they are read here by the
// same numbers, not through resource_ids.h, which the code and the resource
// script share and which could move both away from them together. The
// settings request asks for dialog 2003, which must not be there.
const UINT SystemDescriptionString = 1;
const WORD SystemIconGroup = 100;
const WORD SettingsDialogNumber = 2003;

// US English, as the resource compiler marks every resource, and as the
// version block's Translation says; Windows Latin-1 for its strings.
const WORD UsEnglish = 0x0409;
const WORD WindowsLatin1 = 1252;

std::vector<char> ReadFileBytes(const char* path) {
    std::vector<char> bytes;
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return bytes;
    }
    char buffer[4096];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + read);
    }
    std::fclose(file);
    return bytes;
}

// The saver opened for its resources alone, as the display settings open it
// to list it; closed when the test ends.
struct SaverModule {
    HMODULE module = LoadLibraryExA(QUILLMOOR_SAVER_PATH, NULL, LOAD_LIBRARY_AS_DATAFILE);
    ~SaverModule() {
        if (module != nullptr) {
            FreeLibrary(module);
        }
    }
};

std::vector<char> ResourceBytes(HMODULE module, LPCSTR name, LPCSTR type) {
    HRSRC found = FindResourceA(module, name, type);
    if (found == nullptr) {
        return {};
    }
    const char* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
    return data == nullptr ? std::vector<char>() : std::vector<char>(data, data + SizeofResource(module, found));
}

// A resource as "TYPE NAME LANGUAGE", numbers in decimal, names as they stand.
std::string Spelled(LPCSTR item) {
    return IS_INTRESOURCE(item) ? std::to_string(reinterpret_cast<ULONG_PTR>(item)) : std::string(item);
}

BOOL CALLBACK NoteLanguage(HMODULE, LPCSTR type, LPCSTR name, WORD language, LONG_PTR found) {
    reinterpret_cast<std::vector<std::string>*>(found)->push_back(Spelled(type) + " " + Spelled(name) + " " +
                                                                  std::to_string(language));
    return TRUE;
}
BOOL CALLBACK NoteName(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR found) {
    EnumResourceLanguagesA(module, type, name, NoteLanguage, found);
    return TRUE;
}
BOOL CALLBACK NoteType(HMODULE module, LPSTR type, LONG_PTR found) {
    EnumResourceNamesA(module, type, NoteName, found);
    return TRUE;
}

TEST(SaverResources, AreExactlyTheTable) {
    SaverModule saver;
    ASSERT_NE(nullptr, saver.module) << "cannot open " << QUILLMOOR_SAVER_PATH << " for its resources";
    std::vector<std::string> found;
    EnumResourceTypesA(saver.module, NoteType, reinterpret_cast<LONG_PTR>(&found));
    // Type, name and language, in the order the file's directory holds them,
    // by type number: the icon's one image; the strings' first bundle, which
    // holds strings 0 to 15; the icon's group; the version block; the
    // manifest the loader reads as the process starts.
    const std::vector<std::string> expected = {
        "3 1 1033",     // RT_ICON
        "6 1 1033",     // RT_STRING
        "14 100 1033",  // RT_GROUP_ICON
        "16 1 1033",    // RT_VERSION
        "24 1 1033",    // RT_MANIFEST
    };
    EXPECT_EQ(expected, found);
    EXPECT_EQ(nullptr, FindResourceA(saver.module, MAKEINTRESOURCEA(SettingsDialogNumber), RT_DIALOG))
        << "a dialog template " << SettingsDialogNumber << " is there";
}

TEST(SaverResources, TheStringTableHoldsTheDescriptionAlone) {
    SaverModule saver;
    ASSERT_NE(nullptr, saver.module);
    // The one bundle there is holds strings 0 to 15; every one but string 1
    // must be empty.
    for (UINT id = 0; id < 16; ++id) {
        char text[64] = {};
        const int length = LoadStringA(saver.module, id, text, sizeof text);
        EXPECT_EQ(id == SystemDescriptionString ? "Quillmoor" : "",
                  std::string(text, length > 0 ? static_cast<size_t>(length) : 0))
            << "string " << id;
    }
}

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

TEST(SaverResources, TheIconGroupHoldsOne32By32ImageOf16Colours) {
    SaverModule saver;
    ASSERT_NE(nullptr, saver.module);
    const std::vector<char> group = ResourceBytes(saver.module, MAKEINTRESOURCEA(SystemIconGroup), RT_GROUP_ICON);
    ASSERT_LE(sizeof(IconGroupHeader) + sizeof(IconGroupEntry), group.size()) << "icon group " << SystemIconGroup;
    const IconGroupHeader* header = reinterpret_cast<const IconGroupHeader*>(group.data());
    const IconGroupEntry* entry = reinterpret_cast<const IconGroupEntry*>(group.data() + sizeof(IconGroupHeader));
    EXPECT_EQ(1, header->type);
    EXPECT_EQ(1, header->count) << "images in icon group " << SystemIconGroup;
    EXPECT_EQ(sizeof(IconGroupHeader) + header->count * sizeof(IconGroupEntry), group.size());
    EXPECT_EQ(std::make_tuple(32, 32, 16, 1, 4), std::make_tuple(entry->width, entry->height, entry->colourCount,
                                                                 entry->planes, entry->bitCount))
        << "the group's entry: width, height, colours, planes, bits a pixel";

    // The image the entry names, as the system makes an icon of it.
    const std::vector<char> image = ResourceBytes(saver.module, MAKEINTRESOURCEA(entry->id), RT_ICON);
    ASSERT_LE(sizeof(BITMAPINFOHEADER), image.size()) << "the group's image " << entry->id;
    EXPECT_EQ(entry->bytesInResource, image.size());
    const BITMAPINFOHEADER* bitmap = reinterpret_cast<const BITMAPINFOHEADER*>(image.data());
    // An icon's bitmap is twice its height: the colours, then the mask.
    EXPECT_EQ(std::make_tuple(32L, 64L, 1, 4), std::make_tuple(static_cast<long>(bitmap->biWidth),
                                                               static_cast<long>(bitmap->biHeight),
                                                               static_cast<int>(bitmap->biPlanes),
                                                               static_cast<int>(bitmap->biBitCount)))
        << "the image's bitmap: width, height, planes, bits a pixel";
    std::vector<char> bits = image;
    HICON icon = CreateIconFromResourceEx(reinterpret_cast<PBYTE>(bits.data()), static_cast<DWORD>(bits.size()),
                                          TRUE, 0x00030000, 0, 0, LR_DEFAULTCOLOR);
    EXPECT_NE(nullptr, icon) << "the system makes no icon of image " << entry->id;
    if (icon != nullptr) {
        DestroyIcon(icon);
    }

    // And it is the committed icon's image, byte for byte.
    const std::vector<char> file = ReadFileBytes(QUILLMOOR_ICON_PATH);
    ASSERT_LE(sizeof(IconGroupHeader) + sizeof(IconGroupEntry) + 2, file.size()) << "cannot read " << QUILLMOOR_ICON_PATH;
    // An .ico file's entry is the group's but for its last field: the
    // image's offset in the file, a 32-bit number, where the group has the
    // image's resource number.
    const size_t fileEntry = sizeof(IconGroupHeader);
    DWORD offset = 0;
    std::memcpy(&offset, file.data() + fileEntry + offsetof(IconGroupEntry, id), sizeof offset);
    ASSERT_LE(static_cast<size_t>(offset) + image.size(), file.size());
    EXPECT_TRUE(std::vector<char>(file.begin() + offset, file.begin() + offset + image.size()) == image)
        << "the image in the saver is not the one in " << QUILLMOOR_ICON_PATH;
}

TEST(SaverResources, TheManifestIsTheCommittedOne) {
    SaverModule saver;
    ASSERT_NE(nullptr, saver.module);
    const std::vector<char> committed = ReadFileBytes(QUILLMOOR_MANIFEST_PATH);
    ASSERT_FALSE(committed.empty()) << "cannot read " << QUILLMOOR_MANIFEST_PATH;
    EXPECT_TRUE(committed == ResourceBytes(saver.module, MAKEINTRESOURCEA(1), RT_MANIFEST))
        << "manifest 1 in the saver is not " << QUILLMOOR_MANIFEST_PATH << " byte for byte";
}

std::vector<char> ReadVersionBlock(const char* path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    std::vector<char> block(size);
    if (size == 0 || !GetFileVersionInfoA(path, 0, size, block.data())) {
        block.clear();
    }
    return block;
}

// Explorer finds the strings through the block's Translation: the first
// language and code page there name the table it reads, as 8 hex digits.
std::string TableKeyOf(std::vector<char>& block) {
    WORD* translation = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                        &length) ||
        translation == nullptr || length < 2 * sizeof(WORD)) {
        return "(no translation)";
    }
    char key[9];
    std::snprintf(key, sizeof key, "%04X%04X", translation[0], translation[1]);
    return key;
}

std::string StringValue(std::vector<char>& block, const std::string& table, const char* name) {
    const std::string key = "\\StringFileInfo\\" + table + "\\" + name;
    char* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) || value == nullptr) {
        return "(missing)";
    }
    return std::string(value);
}

// The names in the version resource's string tables, as "TABLE NAME" in the
// order they stand: the block is a tree of nodes, each a length, its value's
// length, a type, a key of wide characters and its value, then its children,
// each on a 32-bit boundary.
std::string Narrow(const WCHAR* text) {
    char narrow[256] = {};
    WideCharToMultiByte(WindowsLatin1, 0, text, -1, narrow, sizeof narrow, NULL, NULL);
    return narrow;
}
size_t Aligned(size_t offset) { return (offset + 3) & ~static_cast<size_t>(3); }
struct VersionNode {
    WORD length;
    WORD valueLength;
    WORD type;
};
size_t NodeChildren(const std::vector<char>& resource, size_t at, std::string* key) {
    const VersionNode* node = reinterpret_cast<const VersionNode*>(resource.data() + at);
    const WCHAR* name = reinterpret_cast<const WCHAR*>(resource.data() + at + sizeof(VersionNode));
    *key = Narrow(name);
    size_t offset = Aligned(at + sizeof(VersionNode) + (wcslen(name) + 1) * sizeof(WCHAR));
    // A text value's length counts wide characters.
    return Aligned(offset + node->valueLength * (node->type == 1 ? sizeof(WCHAR) : 1));
}
std::vector<std::string> StringNames(const std::vector<char>& resource) {
    std::vector<std::string> names;
    std::string key;
    const auto end = [&resource](size_t at) {
        return at + reinterpret_cast<const VersionNode*>(resource.data() + at)->length;
    };
    if (resource.size() < sizeof(VersionNode) || end(0) > resource.size()) {
        return names;
    }
    for (size_t info = NodeChildren(resource, 0, &key); info < end(0); info = Aligned(end(info))) {
        size_t table = NodeChildren(resource, info, &key);
        if (key != "StringFileInfo") {
            continue;
        }
        for (; table < end(info); table = Aligned(end(table))) {
            std::string tableKey;
            for (size_t string = NodeChildren(resource, table, &tableKey); string < end(table);
                 string = Aligned(end(string))) {
                NodeChildren(resource, string, &key);
                names.push_back(tableKey + " ");
                names.back() += key;
            }
        }
    }
    return names;
}

TEST(VersionInfo, NamesTheProductAndCarriesTheBuildVersion) {
    std::vector<char> block = ReadVersionBlock(QUILLMOOR_SAVER_PATH);
    ASSERT_FALSE(block.empty()) << "no version block in " << QUILLMOOR_SAVER_PATH;

    char expectedTable[9];
    std::snprintf(expectedTable, sizeof expectedTable, "%04X%04X", UsEnglish, WindowsLatin1);
    const std::string table = TableKeyOf(block);
    EXPECT_EQ(expectedTable, table) << "the language and code page of the block's Translation";
    // Every string of the block, as Explorer finds it through the Translation.
    const std::vector<std::pair<const char*, std::string>> strings = {
        {"ProductName", "Quillmoor"},
        {"FileDescription", "Quillmoor"},
        {"FileVersion", QUILLMOOR_EXPECTED_VERSION},
        {"ProductVersion", QUILLMOOR_EXPECTED_VERSION},
        {"InternalName", "quillmoor"},
        {"OriginalFilename", "quillmoor.scr"},
    };
    std::vector<std::string> names;
    for (const auto& string : strings) {
        EXPECT_EQ(string.second, StringValue(block, table, string.first)) << string.first;
        names.push_back(std::string(expectedTable) + " " + string.first);
    }
    // And no other: one table, holding those strings alone.
    SaverModule saver;
    ASSERT_NE(nullptr, saver.module);
    EXPECT_EQ(names, StringNames(ResourceBytes(saver.module, MAKEINTRESOURCEA(1), RT_VERSION)));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_NE(nullptr, fixed);
    EXPECT_EQ(0xFEEF04BDu, fixed->dwSignature);
    EXPECT_EQ(MAKELONG(QUILLMOOR_EXPECTED_MINOR, QUILLMOOR_EXPECTED_MAJOR), fixed->dwFileVersionMS);
    EXPECT_EQ(MAKELONG(0, QUILLMOOR_EXPECTED_PATCH), fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileVersionMS, fixed->dwProductVersionMS);
    EXPECT_EQ(fixed->dwFileVersionLS, fixed->dwProductVersionLS);
    // A release build: no debug, prerelease, patched or private flag.
    EXPECT_EQ(static_cast<DWORD>(VS_FFI_FILEFLAGSMASK), fixed->dwFileFlagsMask);
    EXPECT_EQ(0u, fixed->dwFileFlags) << "FILEFLAGS 0x" << std::hex << fixed->dwFileFlags;
    // Plain 32-bit Windows, not NT only: the saver also runs on the 95/98 family.
    EXPECT_EQ(static_cast<DWORD>(VOS__WINDOWS32), fixed->dwFileOS) << "FILEOS 0x" << std::hex << fixed->dwFileOS;
    EXPECT_EQ(static_cast<DWORD>(VFT_APP), fixed->dwFileType);
    EXPECT_EQ(static_cast<DWORD>(VFT2_UNKNOWN), fixed->dwFileSubtype);
}

}  // namespace
