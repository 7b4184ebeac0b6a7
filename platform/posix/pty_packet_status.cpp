#include "platform/posix/pty_packet_status.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace platform {

UniqueFd OpenPacketModePtyMaster(int extraFlags, std::string& slavePath) {
    auto fail = [](const char* what) {
        throw std::system_error(errno, std::system_category(), what);
    };
    UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | extraFlags));
    if (!master) fail("posix_openpt");
    if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) fail("unlockpt");
    char name[128];
    if (::ptsname_r(master.get(), name, sizeof name) != 0) fail("ptsname");
    slavePath = name;
    // Packet mode only changes what a read of the master returns: status packets tell the
    // master side what a program did to the slave.
    int on = 1;
    if (::ioctl(master.get(), TIOCPKT, &on) != 0) fail("TIOCPKT");
    return master;
}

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

}  // namespace platform
