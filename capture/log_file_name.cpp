#include "capture/log_file_name.h"

#include <atomic>

#include "capture/capture_log_format.h"

namespace {

std::atomic<LocalTimeSource> localTimeSource{nullptr};

void AppendTwoDigits(std::string& text, int value) {
    const int last = ((value % 100) + 100) % 100;
    text += char('0' + last / 10);
    text += char('0' + last % 10);
}

bool TwoDigits(std::string_view text, std::size_t at, int& value) {
    const char a = text[at], b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return false;
    value = (a - '0') * 10 + (b - '0');
    return true;
}

}  // namespace

std::string LogFileStem(const platform::LocalDateTime& at) {
    std::string stem;
    AppendTwoDigits(stem, at.Day);
    AppendTwoDigits(stem, at.Month);
    AppendTwoDigits(stem, at.Year);
    stem += '_';
    AppendTwoDigits(stem, at.Hour);
    AppendTwoDigits(stem, at.Minute);
    AppendTwoDigits(stem, at.Second);
    return stem;
}

std::unique_ptr<platform::LogFile> CreateLogFile(const std::string& stem, const std::string& ext,
                                                 std::string& path, platform::SysError& error) {
    for (unsigned n = 1;; ++n) {
        path = n == 1 ? stem + ext : stem + "_" + std::to_string(n) + ext;
        bool nameTaken = false;
        if (auto file = platform::CreateNewLogFile(path, error, nameTaken)) return file;
        if (!nameTaken) return nullptr;
    }
}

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

void SetLocalTimeSource(LocalTimeSource source) {
    localTimeSource.store(source);
}

platform::LocalDateTime CaptureStartTime() {
    const LocalTimeSource source = localTimeSource.load();
    return source ? source() : platform::LocalNow();
}
