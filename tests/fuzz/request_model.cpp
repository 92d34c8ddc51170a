#include "request_model.h"

namespace {

// How the handle is found after the request letter.
enum HandleRule {
    NoHandle,     // none is read
    AfterBlanks,  // blanks (and only blanks) may come between letter and number
    AfterColon,   // read only when a colon joins it to the letter
};

struct RequestRow {
    char letter;  // lower case; upper case names the same request
    SaverRequestKind kind;
    HandleRule rule;
};

const RequestRow kRequestTable[] = {
    {'s', RequestFullScreen, NoHandle},
    {'p', RequestPreview, AfterBlanks},
    {'l', RequestPreview, AfterBlanks},
    {'c', RequestSettings, AfterColon},
    {'a', RequestChangePassword, AfterBlanks},
};

const uint64_t HandleModulus = uint64_t{1} << 32;

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

uint32_t ModelWindowHandle(const std::string& text) {
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        value = (value * 10 + static_cast<uint64_t>(c - '0')) % HandleModulus;
    }
    return static_cast<uint32_t>(value);
}

ModelRequest ModelSaverCommand(const std::string& raw) {
    const std::string text = raw.substr(0, raw.find('\0'));
    const size_t at = text.find_first_not_of(" -/");
    if (at == std::string::npos) {
        return ModelRequest{RequestSettingsUnowned, 0};
    }
    const char letter = AsciiLower(text[at]);
    const std::string after = text.substr(at + 1);
    for (const RequestRow& row : kRequestTable) {
        if (row.letter != letter) {
            continue;
        }
        switch (row.rule) {
        case NoHandle:
            return ModelRequest{row.kind, 0};
        case AfterBlanks: {
            const size_t digits = after.find_first_not_of(' ');
            return ModelRequest{row.kind, digits == std::string::npos ? 0 : ModelWindowHandle(after.substr(digits))};
        }
        case AfterColon:
            if (!after.empty() && after[0] == ':') {
                return ModelRequest{row.kind, ModelWindowHandle(after.substr(1))};
            }
            return ModelRequest{row.kind, 0};
        }
    }
    return ModelRequest{RequestRejected, 0};
}
