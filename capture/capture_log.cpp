#include "capture/capture_log.h"

#include <array>

#include "capture/capture_log_format.h"
#include "platform/hex_text.h"
#include "platform/tick.h"

std::atomic<std::uint32_t> LogStartTick{0};

namespace {

std::atomic<TickSource> tickSource{nullptr};

// "00 " to "FF ", built once: a frame becomes text by table lookups, with no formatting calls.
constexpr std::array<std::array<char, 3>, 256> kHexTable = [] {
    using platform::kHexDigits;
    std::array<std::array<char, 3>, 256> table{};
    for (int b = 0; b < 256; ++b) table[b] = {kHexDigits[b >> 4], kHexDigits[b & 15], ' '};
    return table;
}();

}  // namespace

void SetTickSource(TickSource source) {
    tickSource.store(source);
}

std::uint32_t ReadTick() {
    const TickSource source = tickSource.load();
    return source ? source() : platform::MonotonicMillis();
}

std::uint32_t LogOffsetAt(std::uint32_t tick) {
    std::uint32_t origin = LogStartTick.load();
    if (origin == 0) {
        // A tick of 0 takes no origin: the next line tries again.
        if (LogStartTick.compare_exchange_strong(origin, tick)) return 0;
    }
    return tick - origin;  // modulo 2^32: right across a wrap of the tick
}

void AppendLogPrefix(std::string& line, std::uint32_t offset) {
    using namespace capture_log;
    char digits[kOffsetDigits];
    for (std::size_t i = kOffsetDigits; i-- > 0; offset /= 10) digits[i] = char('0' + offset % 10);
    line.append(digits, kOffsetDigits).append(kOffsetSeparator);
}

std::string OpenLineText(std::string_view portName, std::uint32_t baudRate,
                         std::uint32_t readTimeoutMs, bool dtrOn, bool rtsOn) {
    using namespace capture_log;
    std::string text;
    text.append(kOpen).append(portName).append(kBaudRate).append(std::to_string(baudRate));
    text.append(kReadTimeout).append(std::to_string(readTimeoutMs)).append(kMilliseconds);
    text.append(kDtr).append(dtrOn ? kOn : kOff).append(kRts).append(rtsOn ? kOn : kOff);
    return text;
}

std::string CloseLineText(std::string_view portName) {
    return std::string(capture_log::kClose).append(portName);
}

void AppendHex(std::string& text, std::span<const std::uint8_t> bytes) {
    const std::size_t start = text.size();
    text.resize(start + 3 * bytes.size());
    char* out = text.data() + start;
    for (const std::uint8_t b : bytes) {
        const auto& pair = kHexTable[b];
        out[0] = pair[0];
        out[1] = pair[1];
        out[2] = pair[2];
        out += 3;
    }
}

std::string BytesToHex(std::span<const std::uint8_t> buffer, std::int32_t count) {
    if (count <= 0) return "No Data";
    std::string text;
    AppendHex(text,
              buffer.first(std::min<std::size_t>(static_cast<std::size_t>(count), buffer.size())));
    return text;
}
