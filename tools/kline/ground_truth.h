#pragma once
#include <string>

#include "tools/kline/pacer.h"

namespace kline {

// One line of the ground truth file: the CLOCK_MONOTONIC ns just after the frame's first and
// last byte were written, then its bytes in a capture log's hex form:
// "5123456789012 5123457789012 81 10 F1 81 03 ".
std::string GroundTruthLine(const WrittenFrame& frame);

}  // namespace kline
