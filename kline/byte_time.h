#pragma once
#include <cstdint>

namespace kline {

// A byte on the line is a start bit, eight data bits and a stop bit.
inline constexpr int kBitsPerByte = 10;

// How long one byte occupies the line at `baud` bit/s.
constexpr double ByteMs(std::uint32_t baud) {
    return kBitsPerByte * 1000.0 / baud;
}

}  // namespace kline
