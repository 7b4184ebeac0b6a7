#pragma once
#include "tools/sim/message_session.h"

namespace sim {

// A mode 01 request for `pid`, and an answer carrying `data`, each with its checksum.
std::vector<std::uint8_t> Iso9141Request(std::uint8_t pid);
std::vector<std::uint8_t> Iso9141Response(std::uint8_t pid, const std::vector<std::uint8_t>& data);

// An ISO 9141-2 session: after 300 ms of idle line the 5-baud address 33 (two seconds on the
// wire), the ECU's 55 sync and key bytes 08 08, the tester's inverted second key byte, the ECU's
// inverted address, then 68 6A F1 requests and 48 6B answers in turn, without end.
class Iso9141Session final : public MessageSession {
  public:
    explicit Iso9141Session(const SessionTiming& timing) : MessageSession(timing) {}
    std::optional<TimedFrame> Next() override;
};

}  // namespace sim
