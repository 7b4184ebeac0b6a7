#include "tools/kline/pty_line.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <stdlib.h>
#include <termios.h>

#include <cerrno>
#include <system_error>

#include "tools/kline/pty_packet_status.h"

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
    return WaitForPacketStatus(master_.get(), TIOCPKT_FLUSHREAD, timeout);
}

}  // namespace kline
