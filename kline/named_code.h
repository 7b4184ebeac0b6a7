#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kline {

// One row of a standard's table of byte values and their names.
struct NamedCode {
    std::uint8_t code;
    std::string_view name;
};

// True when every row's `key` is above the one before: a table that a binary search can use.
template <typename Rows, typename Row, typename Key>
constexpr bool AscendingBy(const Rows& rows, Key Row::*key) {
    for (std::size_t i = 1; i < rows.size(); ++i)
        if (!(rows[i - 1].*key < rows[i].*key)) return false;
    return true;
}

// The name of `code` in a table sorted by code, empty when it has none.
std::string_view NameIn(std::span<const NamedCode> table, std::uint8_t code);

}  // namespace kline
