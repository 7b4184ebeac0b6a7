#include "ui/number_text.h"

#include <clocale>
#include <cstdint>

#include "platform/ascii_case.h"

namespace ui {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexDigitValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string_view SkipLeadingSpaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return text;
}

std::optional<std::int32_t> ReadHexDigits(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        const int d = HexDigitValue(c);
        if (d < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(d);
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

std::optional<std::int32_t> ReadHex(std::string_view text) {
    for (std::string_view prefix : {"0x", "0X", "$", "x", "X"})
        if (text.starts_with(prefix)) return ReadHexDigits(text.substr(prefix.size()));
    return std::nullopt;
}

// Digits, at least one; advances `text` past them. `nonZero` tells whether any digit is not 0.
bool SkipDigits(std::string_view& text, bool& nonZero) {
    std::size_t n = 0;
    while (n < text.size() && IsDigit(text[n])) nonZero |= text[n++] != '0';
    text.remove_prefix(n);
    return n > 0;
}

void SkipSign(std::string_view& text) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
}

// A decimal number with fraction and exponent; whether it is not zero.
std::optional<bool> ReadDecimalNonZero(std::string_view text, char decimalSeparator) {
    text = SkipLeadingSpaces(text);
    SkipSign(text);
    bool nonZero = false;
    bool anyDigit = SkipDigits(text, nonZero);
    if (!text.empty() && text.front() == decimalSeparator) {
        text.remove_prefix(1);
        anyDigit |= SkipDigits(text, nonZero);
    }
    if (!anyDigit) return std::nullopt;
    if (!text.empty() && (text.front() == 'e' || text.front() == 'E')) {
        text.remove_prefix(1);
        SkipSign(text);
        bool ignored = false;
        if (!SkipDigits(text, ignored)) return std::nullopt;
    }
    if (!SkipLeadingSpaces(text).empty()) return std::nullopt;
    return nonZero;
}

}  // namespace

std::optional<std::int32_t> ReadDecimalInteger(std::string_view text) {
    text = SkipLeadingSpaces(text);
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::int64_t magnitude = 0;
    for (char c : text) {
        if (!IsDigit(c)) return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > std::int64_t{INT32_MAX} + 1) return std::nullopt;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> ReadWholeNumber(std::string_view text) {
    if (auto hex = ReadHex(SkipLeadingSpaces(text))) return hex;
    return ReadDecimalInteger(text);
}

std::optional<bool> ReadBooleanText(std::string_view text, char decimalSeparator) {
    if (auto number = ReadDecimalNonZero(text, decimalSeparator)) return number;
    if (platform::EqualsIgnoringCase(text, "True")) return true;
    if (platform::EqualsIgnoringCase(text, "False")) return false;
    return std::nullopt;
}

char LocaleDecimalSeparator() {
    const std::lconv* conventions = std::localeconv();
    const char* point = conventions ? conventions->decimal_point : nullptr;
    return point && point[0] ? point[0] : '.';
}

}  // namespace ui
