// Feeds arbitrary bytes to the command-line scan and to ParseWindowHandle and
// compares them with the model. The text sits in a buffer that ends right
// after its terminator, so a read past the end of the command line is caught
// by the address sanitizer.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "command_scan.h"
#include "request_model.h"

namespace {

const char* KindName(SaverRequestKind kind) {
    switch (kind) {
    case RequestSettingsUnowned: return "settings, no owner";
    case RequestSettings: return "settings";
    case RequestFullScreen: return "full screen";
    case RequestPreview: return "preview";
    case RequestChangePassword: return "change password";
    case RequestRejected: return "rejected";
    }
    return "unknown";
}

[[noreturn]] void Disagree(const char* what, const std::string& text, const char* gotKind, uint32_t got,
                           const char* wantKind, uint32_t want) {
    std::fprintf(stderr, "%s disagrees with the model on \"", what);
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 32 && c < 127 && c != '\\' && c != '"') {
            std::fputc(c, stderr);
        } else {
            std::fprintf(stderr, "\\x%02x", c);
        }
    }
    std::fprintf(stderr, "\": got %s %u, expected %s %u\n", gotKind, got, wantKind, want);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char* text = static_cast<char*>(std::malloc(size + 1));
    if (text == nullptr) {
        return 0;
    }
    if (size > 0) {
        std::memcpy(text, data, size);
    }
    text[size] = '\0';
    const std::string bytes(text, size);

    const SaverRequest scanned = ScanSaverCommand(text);
    const ModelRequest expected = ModelSaverCommand(bytes);
    if (scanned.kind != expected.kind || scanned.handle != expected.handle) {
        Disagree("ScanSaverCommand", bytes, KindName(scanned.kind), scanned.handle, KindName(expected.kind),
                 expected.handle);
    }

    const uint32_t parsed = ParseWindowHandle(text);
    const uint32_t parsedExpected = ModelWindowHandle(bytes.substr(0, bytes.find('\0')));
    if (parsed != parsedExpected) {
        Disagree("ParseWindowHandle", bytes, "", parsed, "", parsedExpected);
    }

    std::free(text);
    return 0;
}
