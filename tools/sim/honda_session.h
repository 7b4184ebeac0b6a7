#pragma once
#include "tools/sim/message_session.h"

namespace sim {

// A Honda K-line session: after 300 ms of idle line the wake-up (70 ms low, seen by a receiver
// as one 00 byte, then 120 ms high), the wake-up message FE 04 72 8C and the ECU's answer, the
// initialise request and its answer, then reads of tables 00, 11 and 17 without end, the live
// tables' values changing. Answers follow after P2, the next request after P3.
class HondaSession final : public MessageSession {
  public:
    explicit HondaSession(const SessionTiming& timing) : MessageSession(timing) {}
    std::optional<TimedFrame> Next() override;
};

}  // namespace sim
