#include "tools/sim/capture_log_replay.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "capture/capture_log_reader.h"

namespace sim {

std::vector<LoggedFrame> ParseCaptureLog(std::string_view text) {
    std::vector<LoggedFrame> frames;
    CaptureLogReader reader;
    reader.Append(text);
    reader.Finish();
    CaptureLogReader::Entry entry;
    while (reader.Next(entry)) {
        if (entry.text.empty()) continue;
        if (!entry.problem.empty())
            throw std::runtime_error("line " + std::to_string(entry.lineNumber) + ": " +
                                     std::string(entry.problem));
        if (entry.line.kind == CaptureLogLine::Kind::Frame)
            frames.push_back({entry.line.offsetMs, entry.line.bytes});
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

}  // namespace sim
