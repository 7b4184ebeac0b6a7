#include "capture/log_file_name.h"

#include <atomic>

namespace {

std::atomic<LocalTimeSource> localTimeSource{nullptr};

void AppendTwoDigits(std::string& text, int value) {
    const int last = ((value % 100) + 100) % 100;
    text += char('0' + last / 10);
    text += char('0' + last % 10);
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

void SetLocalTimeSource(LocalTimeSource source) {
    localTimeSource.store(source);
}

platform::LocalDateTime CaptureStartTime() {
    const LocalTimeSource source = localTimeSource.load();
    return source ? source() : platform::LocalNow();
}
