#include "tools/sim/threshold_pattern.h"

#include <stdexcept>

namespace sim {

ThresholdPattern::ThresholdPattern(Nanos gap, std::vector<Nanos> margins,
                                   std::uint32_t framesPerMargin, std::uint32_t frameBytes)
    : gap_(gap),
      margins_(std::move(margins)),
      framesPerMargin_(framesPerMargin),
      frameBytes_(frameBytes) {
    if (frameBytes_ < 2) throw std::invalid_argument("a frame needs two bytes to hold a pause");
    if (framesPerMargin_ == 0) throw std::invalid_argument("each margin needs at least one frame");
    for (const Nanos m : margins_)
        if (m <= 0 || m >= gap_)
            throw std::invalid_argument("each margin lies between 0 and the gap");
}

std::optional<TimedFrame> ThresholdPattern::Next() {
    const std::uint64_t block = index_ / framesPerMargin_;
    if (block >= margins_.size()) return std::nullopt;
    const Nanos margin = margins_[block];
    TimedFrame frame;
    for (std::uint32_t i = 0; i < frameBytes_; ++i) {
        const std::uint64_t tag = i == 0 ? 0xA0 + block : index_ >> (8 * (i - 1));
        frame.bytes.push_back(static_cast<std::uint8_t>(tag));
        frame.at.push_back(nextAt_);
        nextAt_ += i + 1 < frameBytes_ ? gap_ - margin : gap_ + margin;
    }
    ++index_;
    return frame;
}

}  // namespace sim
