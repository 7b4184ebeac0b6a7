#pragma once
#include <cstddef>
#include <string_view>

namespace platform {

// Compares ASCII letters without regard to case; every other byte must match exactly. Locale
// independent, as names like "COM1" and words like "True" are.
constexpr bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace platform
