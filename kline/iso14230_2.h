#pragma once
// ISO 14230-2 (KWP2000 on the K-line): the message layout, the key bytes and the timing.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kline/timing_window.h"

namespace kline::iso14230_2 {

// The format byte: bits 7 and 6 say how the message is addressed, bits 5 to 0 give the number of
// data bytes, or 0 when a separate length byte follows the header.
enum class AddressMode : std::uint8_t {
    None = 0,        // format [length] data checksum
    Carb = 1,        // exception mode: the ISO 9141-2 style header, no length anywhere
    Physical = 2,    // format target source [length] data checksum
    Functional = 3,  // the same, to a functional target address
};

constexpr AddressMode AddressModeOf(std::uint8_t format) {
    return AddressMode(format >> 6);
}
constexpr std::size_t LengthInFormat(std::uint8_t format) {
    return format & 0x3F;
}

inline constexpr std::size_t kMaxLengthInFormat = 63;
inline constexpr std::size_t kMaxDataLength = 255;
inline constexpr std::uint8_t kPhysicalFormat = 0x80;

// Testers use the source addresses F0 to FD; ECUs the others.
constexpr bool IsTesterAddress(std::uint8_t address) {
    return address >= 0xF0 && address <= 0xFD;
}

// Where the parts of a message lie, as its header says.
struct Layout {
    AddressMode mode;
    std::size_t headerLength;  // format, addresses and length byte
    std::size_t dataLength;
    std::uint8_t target = 0;
    std::uint8_t source = 0;

    bool HasAddresses() const {
        return mode == AddressMode::Physical || mode == AddressMode::Functional;
    }
    std::size_t Total() const { return headerLength + dataLength + 1; }
};

enum class HeaderState { Complete, Incomplete, Invalid };

// Reads the header at the front of `bytes` (a message with a length: not the exception mode).
// Incomplete when the bytes end inside it; Invalid for the exception mode or no data at all.
HeaderState ReadHeader(std::span<const std::uint8_t> bytes, Layout& layout);

enum class LengthByte { WhenNeeded, Always };

// A message with physical addressing: format byte (0x80 plus the length, or 0x80 and a separate
// length byte), target, source, [length], data, checksum. Data of 1 to 255 bytes; throws
// std::invalid_argument otherwise.
std::vector<std::uint8_t> BuildMessage(std::uint8_t target, std::uint8_t source,
                                       std::span<const std::uint8_t> data,
                                       LengthByte length = LengthByte::WhenNeeded);

// The second key byte of every ISO 14230 key byte pair.
inline constexpr std::uint8_t kKeyByte2 = 0x8F;

// What the key bytes of a StartCommunication answer (or a 5-baud init) promise: the keyword
// (2000 to 2031 for ISO 14230) and the header forms and timing it allows. Empty when the pair is
// not an ISO 14230 one.
std::string DescribeKeyBytes(std::uint8_t keyByte1, std::uint8_t keyByte2);

// The default timing windows (normal timing).
inline constexpr const MessageTiming& kTiming = kIsoNormalTiming;

// Fast init: the tester holds the line low for 25 ms, then high for 25 ms, then sends
// StartCommunication. A UART reads the low phase as one 00 byte.
inline constexpr double kWakeUpLowMs = 25;
inline constexpr double kWakeUpPatternMs = 50;

}  // namespace kline::iso14230_2
