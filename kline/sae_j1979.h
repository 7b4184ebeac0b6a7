#pragma once
// SAE J1979 (OBD-II diagnostic services): the modes, the mode 01 PIDs with their formulas, and
// the form of a trouble code.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kline/named_code.h"

namespace kline::j1979 {

inline constexpr std::uint8_t kFirstMode = 0x01;
inline constexpr std::uint8_t kLastMode = 0x0A;
inline constexpr std::uint8_t kResponseBit = 0x40;
inline constexpr std::uint8_t kCurrentData = 0x01;
inline constexpr std::uint8_t kFreezeFrame = 0x02;
inline constexpr std::uint8_t kStoredDtcs = 0x03;
inline constexpr std::uint8_t kPendingDtcs = 0x07;
inline constexpr std::uint8_t kVehicleInformation = 0x09;
inline constexpr std::uint8_t kPermanentDtcs = 0x0A;

constexpr bool IsMode(std::uint8_t id) {
    return id >= kFirstMode && id <= kLastMode;
}

// Sorted by mode.
std::span<const NamedCode> Modes();
std::string_view ModeName(std::uint8_t mode);  // empty when not a mode

// How a PID's data bytes become a value: A (or A*256+B for two bytes) times mul, divided by div,
// plus add. Bitmap: the PIDs a supported-PIDs answer lists. Raw: shown as bytes.
enum class Formula : std::uint8_t { Linear, Bitmap, Raw };

struct Pid {
    std::uint8_t id;
    std::string_view name;
    std::uint8_t dataBytes;
    Formula formula;
    double mul;
    double div;
    double add;
    std::string_view unit;
};

// Sorted by PID: the mode 01 (and 02) PIDs this program knows.
std::span<const Pid> Pids();
const Pid* FindPid(std::uint8_t id);  // nullptr when unknown

// "engine speed = 1726.25 rpm", or for a bitmap "supported: 01 03 04 ..."; `data` holds at least
// pid.dataBytes bytes.
std::string DescribeValue(const Pid& pid, std::span<const std::uint8_t> data);

// A trouble code's two bytes as its text, such as "P0301"; 00 00 is no code.
std::string TroubleCode(std::uint8_t high, std::uint8_t low);

// The infotype names of mode 09.
std::string_view InfoTypeName(std::uint8_t infoType);

}  // namespace kline::j1979
