#pragma once
#include "tools/sim/message_session.h"

namespace sim {

// A KW1281 session with an engine module (address 01): the 5-baud init as a UART at the session's
// baud reads it (each low stretch of the address a 00 byte), the module's 55 01 8A, the tester's
// 75; then blocks from either side in turn, each byte answered by the receiver's complement 1 ms
// later: three identification blocks each acknowledged, then without end ACK keep-alives, a
// fault read and group reads. The module's blocks follow the tester's after P2, the tester's the
// module's after P3. Each frame is a block with its complements, sent by the block's sender.
class Kw1281Session final : public MessageSession {
  public:
    explicit Kw1281Session(const SessionTiming& timing) : MessageSession(timing) {}
    std::optional<TimedFrame> Next() override;

    static constexpr std::uint8_t kModuleAddress = 0x01;

  private:
    TimedFrame Block(Party sender, std::uint8_t title, std::vector<std::uint8_t> data);

    std::uint8_t counter_ = 0;
    std::uint64_t blocks_ = 0;
};

}  // namespace sim
