#include "tools/kline/pty_packet_status.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace kline {

bool WaitForPacketStatus(int masterFd, int bits, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd pfd{masterFd, POLLIN | POLLPRI, 0};
        const int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        unsigned char packet[256];
        const ssize_t n = ::read(masterFd, packet, sizeof packet);
        if (n > 0 && packet[0] != TIOCPKT_DATA && (packet[0] & bits)) return true;
    }
}

}  // namespace kline
