#include "kline/iso9141_2.h"

#include "kline/checksum.h"

namespace kline::iso9141_2 {
namespace {

std::vector<std::uint8_t> Message(std::uint8_t priority, std::uint8_t target, std::uint8_t source,
                                  std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> bytes = {priority, target, source};
    bytes.insert(bytes.end(), data.begin(), data.end());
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
