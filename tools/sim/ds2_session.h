#pragma once
#include "tools/sim/message_session.h"

namespace sim {

// A BMW DS2 session (no init): requests to the engine (12), the instrument cluster (80) and the
// immobiliser (44), each answered from the module's address with a status first: identifications,
// a fault read, live status values that change, and one busy answer. Answers follow after P2,
// the next request after P3.
class Ds2Session final : public MessageSession {
  public:
    explicit Ds2Session(const SessionTiming& timing) : MessageSession(timing) {}
    std::optional<TimedFrame> Next() override;
};

}  // namespace sim
