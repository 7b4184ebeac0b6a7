#include "tools/kline/capture_log_replay.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace kline {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ParseOffset(std::string_view line, std::uint32_t& offset) {
    constexpr std::size_t kDigits = 10;
    if (line.size() < kDigits + 2 || line.substr(kDigits, 2) != ": ") return false;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < kDigits; ++i) {
        if (line[i] < '0' || line[i] > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(line[i] - '0');
    }
    if (value > UINT32_MAX) return false;
    offset = static_cast<std::uint32_t>(value);
    return true;
}

}  // namespace

bool ParseHexText(std::string_view text, std::vector<std::uint8_t>& bytes) {
    if (text.empty() || text.size() % 3 != 0) return false;
    for (std::size_t i = 0; i < text.size(); i += 3) {
        const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0 || text[i + 2] != ' ') return false;
        bytes.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    }
    return true;
}

std::vector<LoggedFrame> ParseCaptureLog(std::string_view text) {
    std::vector<LoggedFrame> frames;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;

        LoggedFrame frame{};
        const std::string_view body = line.size() > 12 ? line.substr(12) : std::string_view{};
        if (!ParseOffset(line, frame.offsetMs))
            throw std::runtime_error("line " + std::to_string(lineNumber) + " has no ten-digit offset");
        if (body.starts_with("Open ") || body.starts_with("Close ")) continue;
        if (!ParseHexText(body, frame.bytes))
            throw std::runtime_error("line " + std::to_string(lineNumber) + " is no frame line");
        frames.push_back(std::move(frame));
    }
    return frames;
}

LogReplay::LogReplay(std::vector<LoggedFrame> frames, std::uint32_t baud)
    : frames_(std::move(frames)), byteTime_(ByteTime(baud)) {
    if (!frames_.empty()) {
        // The first frame's first byte starts the replay.
        shift_ = static_cast<Nanos>(frames_[0].bytes.size() - 1) * byteTime_ -
                 static_cast<Nanos>(frames_[0].offsetMs) * kNanosPerMilli;
    }
}

std::optional<TimedFrame> LogReplay::Next() {
    if (index_ >= frames_.size()) return std::nullopt;
    const LoggedFrame& logged = frames_[index_++];
    const Nanos last = static_cast<Nanos>(logged.offsetMs) * kNanosPerMilli + shift_;
    const Nanos span = static_cast<Nanos>(logged.bytes.size() - 1) * byteTime_;
    const Nanos first = std::max(last - span, index_ == 1 ? Nanos{0} : lineFreeAt_ + byteTime_);
    TimedFrame frame = PlaceMessage(logged.bytes, first - byteTime_, byteTime_, 0);
    lineFreeAt_ = frame.End();
    return frame;
}

}  // namespace kline
