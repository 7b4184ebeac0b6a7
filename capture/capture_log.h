#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Time origin of every capture log offset in this run: the tick at which the first line was
// added. 0 means no origin yet; once set it is never reset.
extern std::atomic<std::uint32_t> LogStartTick;

// Millisecond tick behind the offsets: a monotonic clock taken as unsigned 32 bits. Tests may put
// their own source in its place; nullptr restores the clock.
using TickSource = std::uint32_t (*)();
void SetTickSource(TickSource source);
std::uint32_t ReadTick();

// The offset of a line added at `tick`, taking the origin when there is none yet.
std::uint32_t LogOffsetAt(std::uint32_t tick);

// Appends `offset` as exactly ten decimal digits, then ": ".
void AppendLogPrefix(std::string& line, std::uint32_t offset);

// The text of an open line and of a close line, after the prefix.
std::string OpenLineText(std::string_view portName, std::uint32_t baudRate,
                         std::uint32_t readTimeoutMs, bool dtrOn, bool rtsOn);
std::string CloseLineText(std::string_view portName);

// Appends each byte as two upper-case hex digits and a space.
void AppendHex(std::string& text, std::span<const std::uint8_t> bytes);

// The hex text of the first `count` bytes of `buffer` ("01 A5 FF "), or "No Data" for none.
std::string BytesToHex(std::span<const std::uint8_t> buffer, std::int32_t count);
