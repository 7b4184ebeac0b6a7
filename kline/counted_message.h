#pragma once
// Messages whose second byte counts all their bytes, the first and the checksum included: BMW
// DS2 (address first, XOR checksum) and Honda's K-line (kind first, sum checksum).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kline {

using ChecksumOf = std::uint8_t (*)(std::span<const std::uint8_t> bytes);

inline constexpr std::size_t kCountedMinLength = 4;  // FIRST LEN one data byte CHECKSUM
inline constexpr std::size_t kCountedMaxData = 0xFF - 3;
inline constexpr std::size_t kCountedLengthAt = 1;
inline constexpr std::size_t kCountedDataAt = 2;

// FIRST LEN DATA... CHECKSUM; throws std::invalid_argument for no data or more than 252 bytes.
std::vector<std::uint8_t> BuildCountedMessage(std::uint8_t first,
                                              std::span<const std::uint8_t> data,
                                              ChecksumOf checksum);

// The length of the whole message at the front of `bytes` when it is there and its checksum
// holds, else 0.
std::size_t GoodCountedMessage(std::span<const std::uint8_t> bytes, ChecksumOf checksum);

}  // namespace kline
