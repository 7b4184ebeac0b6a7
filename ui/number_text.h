#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

// Reading numbers and booleans from text, as the settings file and the number fields need it.
namespace ui {

// Leading spaces, an optional sign and decimal digits within the 32-bit signed range, and
// nothing after them.
std::optional<std::int32_t> ReadDecimalInteger(std::string_view text);

// Like ReadDecimalInteger, or instead of sign and digits a hexadecimal form: "$", "x", "X",
// "0x" or "0X" and up to eight significant hex digits; the top bit set reads as negative.
std::optional<std::int32_t> ReadWholeNumber(std::string_view text);

// A decimal number (`decimalSeparator` before a fraction, an optional exponent, spaces around),
// true when it is not zero; otherwise "True" or "False" in any letter case.
std::optional<bool> ReadBooleanText(std::string_view text, char decimalSeparator);

// The decimal separator of the user's locale.
char LocaleDecimalSeparator();

}  // namespace ui
