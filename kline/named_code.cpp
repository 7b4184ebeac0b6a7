#include "kline/named_code.h"

#include <algorithm>

namespace kline {

std::string_view NameIn(std::span<const NamedCode> table, std::uint8_t code) {
    const auto it =
        std::lower_bound(table.begin(), table.end(), code,
                         [](const NamedCode& row, std::uint8_t c) { return row.code < c; });
    return it != table.end() && it->code == code ? it->name : std::string_view{};
}

}  // namespace kline
