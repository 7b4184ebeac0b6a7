#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace kline {

inline constexpr std::uint8_t kTesterAddress = 0xF1;
inline constexpr std::uint8_t kEcuAddress = 0x10;

// The largest payload whose length fits into the format byte; longer ones need the length byte.
inline constexpr std::size_t kMaxLengthInFormat = 63;

enum class LengthByte { WhenNeeded, Always };

// An ISO 14230-2 message with physical addressing: format byte (0x80 plus the length, or 0x80
// with a separate length byte), target, source, [length], payload, checksum. Payloads of 1 to 255
// bytes; throws std::invalid_argument otherwise.
std::vector<std::uint8_t> Kwp2000Frame(std::uint8_t target, std::uint8_t source,
                                       std::span<const std::uint8_t> payload,
                                       LengthByte length = LengthByte::WhenNeeded);

}  // namespace kline
