#include "kline/counted_message.h"

#include <stdexcept>

namespace kline {

std::vector<std::uint8_t> BuildCountedMessage(std::uint8_t first,
                                              std::span<const std::uint8_t> data,
                                              ChecksumOf checksum) {
    if (data.empty() || data.size() > kCountedMaxData)
        throw std::invalid_argument("a message counted by one byte holds 1 to 252 data bytes");
    std::vector<std::uint8_t> message;
    message.reserve(data.size() + 3);
    message.push_back(first);
    message.push_back(static_cast<std::uint8_t>(data.size() + 3));
    message.insert(message.end(), data.begin(), data.end());
    message.push_back(checksum(message));
    return message;
}

std::size_t GoodCountedMessage(std::span<const std::uint8_t> bytes, ChecksumOf checksum) {
    if (bytes.size() < kCountedMinLength) return 0;
    const std::size_t length = bytes[kCountedLengthAt];
    if (length < kCountedMinLength || length > bytes.size()) return 0;
    return checksum(bytes.first(length - 1)) == bytes[length - 1] ? length : 0;
}

}  // namespace kline
