#pragma once
#include <string>

#include "tools/sim/pacer.h"

namespace sim {

// One line of the ground truth file: for each line (pseudo-terminal) in turn the CLOCK_MONOTONIC
// ns just after the frame's first and last byte went into it, then the bytes in a capture log's
// hex form. One line: "5123456789012 5123457789012 81 10 F1 81 03 ".
std::string GroundTruthLine(const WrittenFrame& frame);

}  // namespace sim
