#pragma once
#include <cstdint>
#include <vector>

#include "tools/kline/session_timing.h"
#include "tools/kline/timed_frame.h"

namespace kline {

// What a session of messages between a tester and an ECU carries from one frame to the next.
class MessageSession : public FrameSource {
protected:
    explicit MessageSession(const SessionTiming& timing)
        : timing_(timing), byteTime_(ByteTime(timing.baud)) {}

    // The next message: its first start bit `pause` after the line went quiet, `idle` between
    // its bytes; the line is busy until its last byte.
    TimedFrame Send(Nanos pause, std::vector<std::uint8_t> bytes, Nanos idle) {
        TimedFrame frame = PlaceMessage(std::move(bytes), lineFreeAt_ + pause, byteTime_, idle);
        lineFreeAt_ = frame.End();
        ++step_;
        return frame;
    }

    SessionTiming timing_;
    Nanos byteTime_;
    Nanos lineFreeAt_ = 0;  // end of the last byte sent
    std::uint64_t step_ = 0;  // frames sent so far
};

}  // namespace kline
