#pragma once
// ISO 9141-2 (as SAE J1979 uses it on the K-line): the three-byte header, the 5-baud init and
// the timing.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "kline/timing_window.h"

namespace kline::iso9141_2 {

// Requests go out as 68 6A F1 (priority and type, functional OBD target, tester address),
// answers come back as 48 6B and the ECU's address. No byte gives the length: the checksum ends
// the message.
inline constexpr std::uint8_t kRequestPriority = 0x68;
inline constexpr std::uint8_t kRequestTarget = 0x6A;
inline constexpr std::uint8_t kResponsePriority = 0x48;
inline constexpr std::uint8_t kResponseTarget = 0x6B;
inline constexpr std::uint8_t kTesterAddress = 0xF1;

inline constexpr std::size_t kHeaderLength = 3;
inline constexpr std::size_t kMaxDataLength = 7;
inline constexpr std::size_t kMaxMessageLength = kHeaderLength + kMaxDataLength + 1;

// The header, data and checksum of a request from the tester, and of an answer from `ecu`.
std::vector<std::uint8_t> BuildRequest(std::span<const std::uint8_t> data);
std::vector<std::uint8_t> BuildResponse(std::uint8_t ecu, std::span<const std::uint8_t> data);

// 5-baud init: the tester sends the address at 5 bit/s; the ECU answers 55 (sync) and two key
// bytes; the tester sends the second key byte inverted; the ECU the address inverted.
inline constexpr std::uint8_t kInitAddress = 0x33;
inline constexpr std::uint8_t kSync = 0x55;
inline constexpr std::uint32_t kInitBaud = 5;

// The key byte pairs that announce ISO 9141-2: 08 08 and 94 94.
constexpr bool IsIso9141KeyBytes(std::uint8_t keyByte1, std::uint8_t keyByte2) {
    return keyByte1 == keyByte2 && (keyByte1 == 0x08 || keyByte1 == 0x94);
}

// Init timing: W1 address to sync, W2 sync to first key byte, W3 between the key bytes, W4 key
// byte to its inversion and inversion to inverted address.
inline constexpr TimingWindow kW1 = {20, 300};
inline constexpr TimingWindow kW2 = {5, 20};
inline constexpr TimingWindow kW3 = {0, 20};
inline constexpr TimingWindow kW4 = {25, 50};

inline constexpr const MessageTiming& kTiming = kIsoNormalTiming;

}  // namespace kline::iso9141_2
