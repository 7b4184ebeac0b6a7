#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace decode {

// Appends "0C".
inline void AppendHexByte(std::string& text, std::uint8_t value) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    text += kDigits[value >> 4];
    text += kDigits[value & 15];
}

// Appends "01 A5 FF", the bytes a space apart.
inline void AppendHexBytes(std::string& text, std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) text += ' ';
        AppendHexByte(text, bytes[i]);
    }
}

}  // namespace decode
