#include "tools/kline/pty_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <stdlib.h>
#include <termios.h>

#include <cerrno>
#include <system_error>

namespace kline {
namespace {

[[noreturn]] void Fail(const char* what) { throw std::system_error(errno, std::system_category(), what); }

}  // namespace

PtyLine::PtyLine() : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
    if (!master_) Fail("posix_openpt");
    if (::grantpt(master_.get()) != 0 || ::unlockpt(master_.get()) != 0) Fail("unlockpt");
    char name[128];
    if (::ptsname_r(master_.get(), name, sizeof name) != 0) Fail("ptsname");
    slavePath_ = name;
    slave_.reset(::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!slave_) Fail("open pty slave");
    termios raw{};
    if (::tcgetattr(slave_.get(), &raw) != 0) Fail("tcgetattr");
    ::cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(slave_.get(), TCSANOW, &raw) != 0) Fail("tcsetattr");
    // Packet mode only changes what a read of the master returns, and nothing reads it but
    // WaitUntilReaderFlushed.
    int on = 1;
    if (::ioctl(master_.get(), TIOCPKT, &on) != 0) Fail("TIOCPKT");
}

bool PtyLine::WaitUntilReaderFlushed(std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd pfd{master_.get(), POLLIN | POLLPRI, 0};
        const int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        unsigned char packet[256];
        const ssize_t n = ::read(master_.get(), packet, sizeof packet);
        if (n > 0 && packet[0] != TIOCPKT_DATA && (packet[0] & TIOCPKT_FLUSHREAD)) return true;
    }
}

}  // namespace kline
