#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace decode {

// Appends `name`, or "`what` 3F" where a table has no name for the byte.
void AppendNameOrCode(std::string& text, std::string_view name, const char* what,
                      std::uint8_t code);
// Appends text an ECU sends as ASCII (identification strings, VIN), quoted, when most of the
// bytes are printable.
void AppendAsciiText(std::string& notes, std::span<const std::uint8_t> bytes);

}  // namespace decode
