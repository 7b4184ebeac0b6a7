#pragma once
#include <cstdint>
#include <span>

namespace kline {

// The checksum byte of ISO 14230 and ISO 9141-2 messages: the sum of all bytes before it,
// modulo 256.
std::uint8_t Checksum8(std::span<const std::uint8_t> bytes);

}  // namespace kline
