#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "tools/sim/timed_frame.h"

namespace sim {

// A frame line of a capture log: its offset in ms and its bytes.
struct LoggedFrame {
    std::uint32_t offsetMs;
    std::vector<std::uint8_t> bytes;
};

// The frame lines of a capture log's text, in order; the open and close lines and empty lines are
// passed over. Throws std::runtime_error naming the first line that is no capture log line.
std::vector<LoggedFrame> ParseCaptureLog(std::string_view text);

// Plays logged frames back at their recorded offsets: each frame's last byte arrives at its
// line's offset (counted from the first frame), its other bytes one byte time apart before it,
// later only where the previous frame would otherwise overlap.
class LogReplay final : public FrameSource {
  public:
    LogReplay(std::vector<LoggedFrame> frames, std::uint32_t baud);
    std::optional<TimedFrame> Next() override;

  private:
    std::vector<LoggedFrame> frames_;
    Nanos byteTime_;
    std::size_t index_ = 0;
    Nanos shift_ = 0;
    Nanos lineFreeAt_ = 0;
};

}  // namespace sim
