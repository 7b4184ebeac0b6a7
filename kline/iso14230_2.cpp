#include "kline/iso14230_2.h"

#include <stdexcept>

#include "kline/checksum.h"

namespace kline::iso14230_2 {

HeaderState ReadHeader(std::span<const std::uint8_t> bytes, Layout& layout) {
    if (bytes.empty()) return HeaderState::Incomplete;
    const std::uint8_t format = bytes[0];
    layout.mode = AddressModeOf(format);
    if (layout.mode == AddressMode::Carb) return HeaderState::Invalid;
    std::size_t at = 1;
    if (layout.HasAddresses()) {
        if (bytes.size() < 3) return HeaderState::Incomplete;
        layout.target = bytes[1];
        layout.source = bytes[2];
        at = 3;
    }
    layout.dataLength = LengthInFormat(format);
    if (layout.dataLength == 0) {
        if (bytes.size() <= at) return HeaderState::Incomplete;
        layout.dataLength = bytes[at++];
        if (layout.dataLength == 0) return HeaderState::Invalid;
    }
    layout.headerLength = at;
    return HeaderState::Complete;
}

std::vector<std::uint8_t> BuildMessage(std::uint8_t target, std::uint8_t source,
                                       std::span<const std::uint8_t> data, LengthByte length) {
    if (data.empty() || data.size() > kMaxDataLength)
        throw std::invalid_argument("an ISO 14230 message holds 1 to 255 data bytes");
    const bool separate = length == LengthByte::Always || data.size() > kMaxLengthInFormat;
    std::vector<std::uint8_t> message;
    message.reserve(data.size() + 5);
    message.push_back(separate ? kPhysicalFormat
                               : static_cast<std::uint8_t>(kPhysicalFormat | data.size()));
    message.push_back(target);
    message.push_back(source);
    if (separate) message.push_back(static_cast<std::uint8_t>(data.size()));
    message.insert(message.end(), data.begin(), data.end());
    message.push_back(Checksum8(message));
    return message;
}

std::string DescribeKeyBytes(std::uint8_t keyByte1, std::uint8_t keyByte2) {
    // Both key bytes carry odd parity in bit 7; the keyword is their low seven bits, KB2 high.
    if (keyByte2 != kKeyByte2) return {};
    const unsigned keyword = (keyByte2 & 0x7Fu) << 7 | (keyByte1 & 0x7Fu);
    if (keyword < 2000 || keyword > 2031) return {};
    std::string text = "keyword " + std::to_string(keyword) + ":";
    const bool lengthInFormat = keyByte1 & 0x01, lengthByte = keyByte1 & 0x02;
    const bool oneByteHeader = keyByte1 & 0x04, addresses = keyByte1 & 0x08;
    const bool extendedTiming = (keyByte1 & 0x30) == 0x10;
    if (lengthInFormat) text += " length in format byte,";
    if (lengthByte) text += " length byte,";
    if (oneByteHeader) text += " header without addresses,";
    if (addresses) text += " header with addresses,";
    text += extendedTiming ? " extended timing" : " normal timing";
    return text;
}

}  // namespace kline::iso14230_2
