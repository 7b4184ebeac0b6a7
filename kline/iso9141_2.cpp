#include "kline/iso9141_2.h"

#include <algorithm>

#include "kline/checksum.h"

namespace kline::iso9141_2 {
namespace {

std::vector<std::uint8_t> Message(std::uint8_t priority, std::uint8_t target, std::uint8_t source,
                                  std::span<const std::uint8_t> data) {
    // Sized at once: mingw's GCC 12 takes an insert after three bytes for an overflow
    // (-Warray-bounds).
    std::vector<std::uint8_t> bytes(3 + data.size());
    bytes[0] = priority;
    bytes[1] = target;
    bytes[2] = source;
    std::ranges::copy(data, bytes.begin() + 3);
    bytes.push_back(Checksum8(bytes));
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> BuildRequest(std::span<const std::uint8_t> data) {
    return Message(kRequestPriority, kRequestTarget, kTesterAddress, data);
}

std::vector<std::uint8_t> BuildResponse(std::uint8_t ecu, std::span<const std::uint8_t> data) {
    return Message(kResponsePriority, kResponseTarget, ecu, data);
}

}  // namespace kline::iso9141_2
