#include "support/pty_pair.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

#include "platform/posix/pty_packet_status.h"

PtyPair::PtyPair() : master_(platform::OpenPacketModePtyMaster(0, slavePath_)) {}

bool PtyPair::WaitUntilConfigured(std::chrono::milliseconds timeout) {
    // TIOCPKT_NOSTOP says IXON went off.
    return platform::WaitForPacketStatus(master_.get(), TIOCPKT_NOSTOP, timeout);
}

bool PtyPair::StillUnconfigured() const {
    termios line{};
    return ::tcgetattr(master_.get(), &line) == 0 && (line.c_lflag & ICANON);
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
    std::this_thread::sleep_until(deadline);
}

void WriteFrames(PtyPair& pty, const std::vector<std::vector<std::uint8_t>>& frames,
                 std::chrono::milliseconds pause, std::chrono::milliseconds gap) {
    auto at = std::chrono::steady_clock::now();
    for (const auto& frame : frames) {
        for (std::size_t i = 0; i < frame.size(); ++i) {
            if (i > 0) at += pause;
            SleepUntil(at);
            pty.WriteByte(frame[i]);
        }
        at += gap;
    }
    SleepUntil(at);
}
