#include "tools/sim/pty_line.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <system_error>

#include "platform/posix/pty_packet_status.h"

namespace sim {
namespace {

[[noreturn]] void Fail(const char* what) {
    throw std::system_error(errno, std::system_category(), what);
}

}  // namespace

PtyLine::PtyLine() : master_(platform::OpenPacketModePtyMaster(O_NONBLOCK, slavePath_)) {
    slave_.reset(::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!slave_) Fail("open pty slave");
    termios raw{};
    if (::tcgetattr(slave_.get(), &raw) != 0) Fail("tcgetattr");
    ::cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(slave_.get(), TCSANOW, &raw) != 0) Fail("tcsetattr");
}

bool PtyLine::WaitUntilReaderFlushed(std::chrono::milliseconds timeout) const {
    return platform::WaitForPacketStatus(master_.get(), TIOCPKT_FLUSHREAD, timeout);
}

}  // namespace sim
