#pragma once
#include <cstdint>
#include <vector>

#include "tools/sim/timed_frame.h"

namespace sim {

// Frames that test a receiver's gap of `gap`: for each margin m, a block of frames whose bytes
// arrive T-m apart and which are followed by T+m of quiet line. Pauses here are measured as a
// receiver measures them, from one byte's arrival to the next. Blocks come in the order given;
// each frame's bytes carry its block and number, so every frame differs from its neighbours.
class ThresholdPattern final : public FrameSource {
  public:
    ThresholdPattern(Nanos gap, std::vector<Nanos> margins, std::uint32_t framesPerMargin,
                     std::uint32_t frameBytes);
    std::optional<TimedFrame> Next() override;

  private:
    Nanos gap_;
    std::vector<Nanos> margins_;
    std::uint32_t framesPerMargin_;
    std::uint32_t frameBytes_;
    std::uint64_t index_ = 0;
    Nanos nextAt_ = 0;
};

}  // namespace sim
