#pragma once
#include "tools/sim/message_session.h"

namespace sim {

// A KWP2000 session as a tester and an ECU hold it: after 300 ms of idle line the fast-init
// wake-up pulse (seen by a receiver as one 00 byte), 50 ms later StartCommunication and its
// positive response, then requests and responses in turn, without end.
class Kwp2000Session final : public MessageSession {
  public:
    explicit Kwp2000Session(const SessionTiming& timing) : MessageSession(timing) {}
    std::optional<TimedFrame> Next() override;

  private:
    std::vector<std::uint8_t> Request() const;
    std::vector<std::uint8_t> Response() const;
};

}  // namespace sim
