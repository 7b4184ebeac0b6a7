#include "platform/posix/termios2_line.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

#include <cerrno>
#include <cstdint>

#include "platform/posix/last_error.h"

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept;

namespace platform {
namespace {

SysError Ioctl(int fd, unsigned long request, termios2* tio) {
    while (ioctl(fd, request, tio) != 0) {
        if (errno != EINTR) return LastError();
    }
    return 0;
}

}  // namespace

SysError ReadLineSettings(int fd, PortDcb& dcb) {
    termios2 tio{};
    if (SysError error = Ioctl(fd, TCGETS2, &tio)) return error;
    dcb.BaudRate = tio.c_ospeed;
    switch (tio.c_cflag & CSIZE) {
        case CS5:
            dcb.ByteSize = 5;
            break;
        case CS6:
            dcb.ByteSize = 6;
            break;
        case CS7:
            dcb.ByteSize = 7;
            break;
        default:
            dcb.ByteSize = 8;
            break;
    }
    if (!(tio.c_cflag & PARENB))
        dcb.Parity = 0;
    else if (tio.c_cflag & CMSPAR)
        dcb.Parity = (tio.c_cflag & PARODD) ? 3 : 4;
    else
        dcb.Parity = (tio.c_cflag & PARODD) ? 1 : 2;
    if (!(tio.c_cflag & CSTOPB))
        dcb.StopBits = kOneStopBit;
    else
        dcb.StopBits = dcb.ByteSize == 5 ? kOne5StopBits : kTwoStopBits;
    // DCB flag bits: fBinary, fParity (bit 1), fOutxCtsFlow (2), fOutX (8), fInX (9).
    dcb.Flags = 1u | ((tio.c_iflag & INPCK) ? 2u : 0u) | ((tio.c_cflag & CRTSCTS) ? 4u : 0u) |
                ((tio.c_iflag & IXON) ? 0x100u : 0u) | ((tio.c_iflag & IXOFF) ? 0x200u : 0u);
    return 0;
}

SysError MakeRawLine(const PortDcb& dcb, termios2& tio) {
    // B0 would hang the line up instead of setting a rate; 2^31 and above is what a negative
    // number from the window becomes, a rate no UART makes.
    if (dcb.BaudRate == 0 || dcb.BaudRate > static_cast<std::uint32_t>(INT32_MAX)) return EINVAL;

    tcflag_t cflag = CLOCAL | CREAD | HUPCL | BOTHER | (BOTHER << IBSHIFT);
    switch (dcb.ByteSize) {
        case 5:
            cflag |= CS5;
            break;
        case 6:
            cflag |= CS6;
            break;
        case 7:
            cflag |= CS7;
            break;
        case 8:
            cflag |= CS8;
            break;
        default:
            return EINVAL;
    }
    switch (dcb.Parity) {
        case 0:
            break;
        case 1:
            cflag |= PARENB | PARODD;
            break;
        case 2:
            cflag |= PARENB;
            break;
        case 3:
            cflag |= PARENB | CMSPAR | PARODD;
            break;
        case 4:
            cflag |= PARENB | CMSPAR;
            break;
        default:
            return EINVAL;
    }
    switch (dcb.StopBits) {
        case kOneStopBit:
            break;
        case kOne5StopBits:  // a UART sends 1.5 stop bits for CSTOPB with 5 data bits only
            if (dcb.ByteSize != 5) return EINVAL;
            cflag |= CSTOPB;
            break;
        case kTwoStopBits:
            if (dcb.ByteSize == 5) return EINVAL;
            cflag |= CSTOPB;
            break;
        default:
            return EINVAL;
    }

    // Raw: no IGNBRK/BRKINT (a break, such as a fast-init pulse, arrives as a 00 byte), no
    // INPCK/PARMRK/ISTRIP (bytes with line errors arrive unchanged), no CR/LF mapping, no XON/XOFF.
    tio.c_iflag = 0;
    tio.c_oflag = 0;
    tio.c_lflag = 0;
    tio.c_cflag = cflag;
    for (auto& cc : tio.c_cc) cc = 0;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    tio.c_ispeed = dcb.BaudRate;
    tio.c_ospeed = dcb.BaudRate;
    return 0;
}

SysError ApplyRawLineSettings(int fd, const PortDcb& dcb) {
    termios2 tio{};
    if (SysError error = Ioctl(fd, TCGETS2, &tio)) return error;
    if (SysError error = MakeRawLine(dcb, tio)) return error;
    return Ioctl(fd, TCSETS2, &tio);
}

}  // namespace platform
