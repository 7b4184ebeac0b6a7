#pragma once
#include <cstddef>
#include <string_view>

// The fixed texts of a capture log line: "OOOOOOOOOO: " and then an open line, a frame line of hex
// bytes, or a close line.
namespace capture_log {

inline constexpr std::size_t kOffsetDigits = 10;
inline constexpr std::string_view kOffsetSeparator = ": ";
inline constexpr std::size_t kPrefixLength = kOffsetDigits + kOffsetSeparator.size();

// "Open " PortName " Baudrate=" N "b/s RTO=" N "ms" " DTR=ON|OFF" " RTS=ON|OFF"
inline constexpr std::string_view kOpen = "Open ";
inline constexpr std::string_view kBaudRate = " Baudrate=";
inline constexpr std::string_view kReadTimeout = "b/s RTO=";
inline constexpr std::string_view kMilliseconds = "ms";
inline constexpr std::string_view kDtr = " DTR=";
inline constexpr std::string_view kRts = " RTS=";
inline constexpr std::string_view kOn = "ON";
inline constexpr std::string_view kOff = "OFF";
// "Close " PortName
inline constexpr std::string_view kClose = "Close ";

inline constexpr std::string_view kLineBreak = "\r\n";
inline constexpr std::string_view kExtension = ".log";

}  // namespace capture_log
