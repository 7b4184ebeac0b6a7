#include "support/pty_pair.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "tools/kline/pty_packet_status.h"

PtyPair::PtyPair() : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (!master_ || ::grantpt(master_.get()) != 0 || ::unlockpt(master_.get()) != 0)
        throw std::runtime_error("no pseudo-terminal");
    char name[128];
    if (::ptsname_r(master_.get(), name, sizeof name) != 0) throw std::runtime_error("ptsname");
    slavePath_ = name;
    int on = 1;
    if (::ioctl(master_.get(), TIOCPKT, &on) != 0) throw std::runtime_error("TIOCPKT");
}

bool PtyPair::WaitUntilConfigured(std::chrono::milliseconds timeout) {
    // TIOCPKT_NOSTOP says IXON went off.
    return kline::WaitForPacketStatus(master_.get(), TIOCPKT_NOSTOP, timeout);
}

void PtyPair::Write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(master_.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("write to pty master failed");
        }
        bytes = bytes.subspan(static_cast<size_t>(n));
    }
}

void SleepUntil(std::chrono::steady_clock::time_point deadline) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch());
    timespec at{static_cast<time_t>(ns.count() / 1'000'000'000),
                static_cast<long>(ns.count() % 1'000'000'000)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}
