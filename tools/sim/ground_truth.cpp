#include "tools/sim/ground_truth.h"

#include "capture/capture_log.h"

namespace sim {

std::string GroundTruthLine(const WrittenFrame& frame) {
    std::string line;
    for (std::size_t i = 0; i < frame.firstWritten.size(); ++i)
        line += std::to_string(frame.firstWritten[i]) + ' ' + std::to_string(frame.lastWritten[i]) +
                ' ';
    AppendHex(line, frame.bytes);
    return line;
}

}  // namespace sim
