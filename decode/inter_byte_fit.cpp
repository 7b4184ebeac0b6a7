#include "decode/inter_byte_fit.h"

namespace decode {
namespace {

constexpr std::uint64_t kLeastCount = 3;
// Lengths that differ by a few bytes at least, over the messages seen: a byte's difference in a
// ms-stamped log says little about a pause of a fraction of a ms.
constexpr double kLeastSpreadPerMessage = 1;

}  // namespace

void InterByteFit::Add(double gaps, double ms) {
    ++count_;
    sumX_ += gaps;
    sumY_ += ms;
    sumXX_ += gaps * gaps;
    sumXY_ += gaps * ms;
}

double InterByteFit::SpreadOfGaps() const {
    const auto n = static_cast<double>(count_);
    return sumXX_ - sumX_ * sumX_ / n;
}

bool InterByteFit::Usable() const {
    return count_ >= kLeastCount &&
           SpreadOfGaps() >= kLeastSpreadPerMessage * static_cast<double>(count_);
}

double InterByteFit::PauseMs() const {
    const auto n = static_cast<double>(count_);
    return (sumXY_ - sumX_ * sumY_ / n) / SpreadOfGaps();
}

double InterByteFit::InterceptMs() const {
    const auto n = static_cast<double>(count_);
    return (sumY_ - PauseMs() * sumX_) / n;
}

}  // namespace decode
