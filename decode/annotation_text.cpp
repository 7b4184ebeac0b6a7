#include "decode/annotation_text.h"

#include "platform/hex_text.h"

namespace decode {

void AppendNameOrCode(std::string& text, std::string_view name, const char* what,
                      std::uint8_t code) {
    if (!name.empty()) {
        text += name;
        return;
    }
    text += what;
    text += ' ';
    platform::AppendHexByte(text, code);
}

void AppendAsciiText(std::string& notes, std::span<const std::uint8_t> bytes) {
    std::string text;
    for (const std::uint8_t b : bytes)
        if (b >= 0x20 && b < 0x7F) text += static_cast<char>(b);
    if (text.size() < 4 || text.size() * 4 < bytes.size() * 3) return;
    if (!notes.empty()) notes += ' ';
    notes += '"';
    notes += text;
    notes += '"';
}

}  // namespace decode
