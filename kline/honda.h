#pragma once
// Honda's K-line (motorcycles, 10400 baud): after a wake-up of 70 ms low and 120 ms high, the
// tester sends FE 04 72 8C; requests are 72 LEN 71 TABLE CS, answers 02 LEN 71 TABLE DATA... CS.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kline/counted_message.h"
#include "kline/named_code.h"

namespace kline::honda {

// The first byte says who speaks: the tester's wake-up message and requests, the ECU's answers.
enum Kind : std::uint8_t {
    kWakeUp = 0xFE,
    kWakeUpAnswer = 0x0E,
    kRequest = 0x72,
    kAnswer = 0x02,
};
constexpr bool IsTesterKind(std::uint8_t b) {
    return b == kWakeUp || b == kRequest;
}
constexpr bool IsEcuKind(std::uint8_t b) {
    return b == kWakeUpAnswer || b == kAnswer;
}

// LEN counts every byte, the checksum included.
// 0x100 less the sum of the bytes before it, modulo 256.
std::uint8_t Checksum(std::span<const std::uint8_t> bytes);

// KIND LEN DATA... CS; throws std::invalid_argument for no data or more than 252 bytes.
std::vector<std::uint8_t> BuildMessage(std::uint8_t kind, std::span<const std::uint8_t> data);

// The wake-up: the line held low, then high, before the first message. A UART reads the low
// phase as one 00 byte.
inline constexpr double kWakeUpLowMs = 70;
inline constexpr double kWakeUpHighMs = 120;

enum Command : std::uint8_t {
    kInitialise = 0x00,  // 72 05 00 F0 99, answered 02 04 00 FA
    kReadTable = 0x71,
    kWakeUpCommand = 0x72,  // the data of the wake-up message
};

// Sorted by code.
std::span<const NamedCode> Commands();
std::string_view CommandName(std::uint8_t command);
std::span<const NamedCode> Tables();
std::string_view TableName(std::uint8_t table);  // empty where the models differ

}  // namespace kline::honda
