#include "tools/kline/ground_truth.h"

#include "capture/capture_log.h"

namespace kline {

std::string GroundTruthLine(const WrittenFrame& frame) {
    std::string line = std::to_string(frame.firstWritten) + ' ' + std::to_string(frame.lastWritten) + ' ';
    AppendHex(line, frame.bytes);
    return line;
}

}  // namespace kline
