// The line configuration itself: a pty would not keep the frame format, a real UART would.
#include "platform/posix/termios2_line.h"

#include <asm/termbits.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

using namespace platform;

namespace {

std::string Describe(const PortDcb& dcb) {
    return std::to_string(dcb.BaudRate) + " b/s, " + std::to_string(dcb.ByteSize) +
           " data bits, parity " + std::to_string(dcb.Parity) + ", stop bits " +
           std::to_string(dcb.StopBits);
}

}  // namespace

TEST(RawLine, FrameFormatAndExactRate) {
    struct Case {
        PortDcb dcb;
        tcflag_t size, parity, stop;
    };
    const Case cases[] = {
        {{10400, 1, 8, 0, kOneStopBit}, CS8, 0, 0},
        {{9600, 1, 7, 2, kTwoStopBits}, CS7, PARENB, CSTOPB},
        {{9600, 1, 8, 1, kOneStopBit}, CS8, PARENB | PARODD, 0},
        {{10400, 1, 8, 3, kOneStopBit}, CS8, PARENB | CMSPAR | PARODD, 0},  // mark
        {{10400, 1, 8, 4, kOneStopBit}, CS8, PARENB | CMSPAR, 0},           // space
        {{1200, 1, 5, 0, kOne5StopBits}, CS5, 0, CSTOPB},
        {{62500, 1, 6, 0, kOneStopBit}, CS6, 0, 0},  // 6 data bits: a list with no choice
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Describe(c.dcb));
        termios2 tio{};
        tio.c_iflag = ICRNL | IXON | INPCK | ISTRIP | PARMRK | BRKINT;
        tio.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
        tio.c_oflag = OPOST | ONLCR;
        tio.c_cflag = CRTSCTS | B9600;
        tio.c_cc[VMIN] = 1;
        ASSERT_EQ(MakeRawLine(c.dcb, tio), 0u);
        EXPECT_EQ(tio.c_cflag & CSIZE, c.size);
        EXPECT_EQ(tio.c_cflag & (PARENB | PARODD | CMSPAR), c.parity);
        EXPECT_EQ(tio.c_cflag & CSTOPB, c.stop);
        EXPECT_EQ(tio.c_cflag & CBAUD, static_cast<tcflag_t>(BOTHER))
            << "not rounded to a Bxxx rate";
        EXPECT_EQ(tio.c_ospeed, c.dcb.BaudRate);
        EXPECT_EQ(tio.c_ispeed, c.dcb.BaudRate);
        EXPECT_TRUE(tio.c_cflag & CLOCAL);
        EXPECT_TRUE(tio.c_cflag & CREAD);
        EXPECT_FALSE(tio.c_cflag & CRTSCTS);
        EXPECT_EQ(tio.c_iflag, 0u) << "breaks, parity errors, CR and LF all arrive as bytes";
        EXPECT_EQ(tio.c_lflag, 0u);
        EXPECT_EQ(tio.c_oflag, 0u);
        EXPECT_EQ(tio.c_cc[VMIN], 0);
        EXPECT_EQ(tio.c_cc[VTIME], 0);
    }
}

TEST(RawLine, RefusesWhatIsOutsideTheListsAndChangesNothing) {
    const PortDcb refused[] = {
        {0, 1, 8, 0, 0},  // rate 0 would hang the line up
        {2147483648u, 1, 8, 0, 0},
        {4294967295u, 1, 8, 0, 0},  // negative numbers from the field
        {10400, 1, 4, 0, 0},
        {10400, 1, 9, 0, 0},
        {10400, 1, 8, 255, 0},  // low byte of -1: no parity chosen
        {10400, 1, 8, 5, 0},
        {10400, 1, 8, 0, 255},  // no stop bits chosen
        {10400, 1, 8, 0, 3},
        {10400, 1, 8, 0, kOne5StopBits},  // 1.5 only with 5 data bits
        {10400, 1, 5, 0, kTwoStopBits},
    };
    for (const auto& dcb : refused) {
        SCOPED_TRACE(Describe(dcb));
        termios2 tio{};
        tio.c_cflag = B9600 | CS8;
        EXPECT_EQ(MakeRawLine(dcb, tio), static_cast<SysError>(EINVAL));
        EXPECT_EQ(tio.c_cflag, static_cast<tcflag_t>(B9600 | CS8));
    }
}
