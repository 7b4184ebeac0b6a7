#pragma once
// BMW DS2 (9600 baud, 8 data bits, even parity, no init): ADDR LEN DATA... XOR. Requests go to a
// module's address; the module answers from the same address with a status byte first.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kline/counted_message.h"
#include "kline/named_code.h"

namespace kline::ds2 {

inline constexpr std::uint32_t kBaud = 9600;

// LEN counts every byte of the message, ADDR, LEN and the checksum included.
inline constexpr std::size_t kAddressAt = 0;

// The XOR of all bytes before the checksum.
std::uint8_t Checksum(std::span<const std::uint8_t> bytes);

// ADDR LEN DATA... XOR; throws std::invalid_argument for no data or more than 252 bytes.
std::vector<std::uint8_t> BuildMessage(std::uint8_t address, std::span<const std::uint8_t> data);

// The first data byte of an answer.
enum Status : std::uint8_t {
    kAcknowledged = 0xA0,
    kBusy = 0xA1,
    kNotAcknowledged = 0xFF,
};
constexpr bool IsStatus(std::uint8_t b) {
    return b == kAcknowledged || b == kBusy || b == kNotAcknowledged;
}

enum Command : std::uint8_t {
    kIdentification = 0x00,
    kReadFaults = 0x04,
    kClearFaults = 0x05,
    kReadStatus = 0x0B,
};

// Sorted by code.
std::span<const NamedCode> Commands();
std::span<const NamedCode> Statuses();
std::span<const NamedCode> Modules();
std::string_view CommandName(std::uint8_t command);  // empty when unknown
std::string_view StatusName(std::uint8_t status);
std::string_view ModuleName(std::uint8_t address);

}  // namespace kline::ds2
