#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace kline {

// One row of a standard's table of byte values and their names.
struct NamedCode {
    std::uint8_t code;
    std::string_view name;
};

// The name of `code` in a table sorted by code, empty when it has none.
std::string_view NameIn(std::span<const NamedCode> table, std::uint8_t code);

}  // namespace kline
