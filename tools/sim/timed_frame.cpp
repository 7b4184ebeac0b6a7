#include "tools/sim/timed_frame.h"

namespace sim {

TimedFrame PlaceMessage(std::vector<std::uint8_t> bytes, Nanos start, Nanos byteTime, Nanos idle) {
    TimedFrame frame;
    frame.at.reserve(bytes.size());
    Nanos end = start + byteTime;
    for (std::size_t i = 0; i < bytes.size(); ++i, end += idle + byteTime) frame.at.push_back(end);
    frame.bytes = std::move(bytes);
    return frame;
}

}  // namespace sim
