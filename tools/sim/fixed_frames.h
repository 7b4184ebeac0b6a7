#pragma once
#include <vector>

#include "tools/sim/timed_frame.h"

namespace sim {

// A scenario of the frames it was given, in order.
class FixedFrames final : public FrameSource {
  public:
    explicit FixedFrames(std::vector<TimedFrame> frames) : frames_(std::move(frames)) {}
    std::optional<TimedFrame> Next() override {
        if (next_ == frames_.size()) return std::nullopt;
        return frames_[next_++];
    }

  private:
    std::vector<TimedFrame> frames_;
    std::size_t next_ = 0;
};

}  // namespace sim
