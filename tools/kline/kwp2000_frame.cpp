#include "tools/kline/kwp2000_frame.h"

#include <stdexcept>

#include "tools/kline/checksum.h"

namespace kline {
namespace {
constexpr std::uint8_t kPhysicalAddressing = 0x80;
}

std::vector<std::uint8_t> Kwp2000Frame(std::uint8_t target, std::uint8_t source,
                                       std::span<const std::uint8_t> payload, LengthByte length) {
    if (payload.empty() || payload.size() > 255)
        throw std::invalid_argument("a KWP2000 payload holds 1 to 255 bytes");
    const bool separate = length == LengthByte::Always || payload.size() > kMaxLengthInFormat;
    std::vector<std::uint8_t> frame;
    frame.reserve(payload.size() + 5);
    frame.push_back(separate ? kPhysicalAddressing
                             : static_cast<std::uint8_t>(kPhysicalAddressing | payload.size()));
    frame.push_back(target);
    frame.push_back(source);
    if (separate) frame.push_back(static_cast<std::uint8_t>(payload.size()));
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.push_back(Checksum8(frame));
    return frame;
}

}  // namespace kline
