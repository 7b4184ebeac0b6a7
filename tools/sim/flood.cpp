#include "tools/sim/flood.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include "tools/sim/monotonic_clock.h"

namespace sim {
namespace {

constexpr std::size_t kChunk = 4096;
constexpr int kPollMs = 200;  // how often a wait for room looks at the stop request

// Writes all of `bytes` unless stopped; false when stopped first.
bool WriteAll(const PtyLine& line, std::span<const std::uint8_t> bytes,
              const std::atomic<bool>& stop) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(line.MasterFd(), bytes.data(), bytes.size());
        if (n > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            throw std::system_error(errno, std::system_category(), "write to pty master");
        if (stop.load()) return false;
        pollfd pfd{line.MasterFd(), POLLOUT, 0};
        ::poll(&pfd, 1, kPollMs);
    }
    return true;
}

}  // namespace

FloodTotals Flood(std::span<const PtyLine> lines, std::uint64_t count,
                  const std::atomic<bool>& stop) {
    FloodTotals totals;
    std::vector<std::uint8_t> chunk(kChunk);
    totals.firstWritten = MonotonicNow();
    while (totals.bytes < count && !stop.load()) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, count - totals.bytes));
        for (std::size_t i = 0; i < n; ++i) chunk[i] = FloodByte(totals.bytes + i);
        for (const PtyLine& line : lines)
            if (!WriteAll(line, std::span(chunk).first(n), stop)) return totals;
        totals.bytes += n;
        totals.lastWritten = MonotonicNow();
    }
    return totals;
}

}  // namespace sim
