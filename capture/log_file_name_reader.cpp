#include "capture/log_file_name_reader.h"

#include "capture/capture_log_format.h"

namespace {

bool TwoDigits(std::string_view text, std::size_t at, int& value) {
    const char a = text[at], b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return false;
    value = (a - '0') * 10 + (b - '0');
    return true;
}

}  // namespace

std::optional<platform::LocalDateTime> ParseLogFileName(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!name.ends_with(capture_log::kExtension)) return std::nullopt;
    name.remove_suffix(capture_log::kExtension.size());
    // "DDMMYY_HHMMSS", then "_N" for a second capture in the same second.
    if (name.size() < 13 || name[6] != '_') return std::nullopt;
    if (name.size() > 13) {
        if (name[13] != '_' || name.size() == 14) return std::nullopt;
        for (const char c : name.substr(14))
            if (c < '0' || c > '9') return std::nullopt;
    }
    platform::LocalDateTime at;
    int year = 0;
    if (!TwoDigits(name, 0, at.Day) || !TwoDigits(name, 2, at.Month) || !TwoDigits(name, 4, year) ||
        !TwoDigits(name, 7, at.Hour) || !TwoDigits(name, 9, at.Minute) ||
        !TwoDigits(name, 11, at.Second))
        return std::nullopt;
    at.Year = 2000 + year;
    if (at.Day < 1 || at.Day > 31 || at.Month < 1 || at.Month > 12 || at.Hour > 23 ||
        at.Minute > 59 || at.Second > 59)
        return std::nullopt;
    return at;
}
