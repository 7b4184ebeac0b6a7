// The POSIX serial port on real pseudo-terminals. Ptys ignore rate and frame format, so those are
// checked through the configuration the kernel then holds.
#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <thread>
#include <vector>

#include "platform/posix/unique_fd.h"
#include "platform/serial_port.h"
#include "support/pty_pair.h"

using namespace platform;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr SysError Err(int e) { return static_cast<SysError>(e); }

// Opens and configures a port the way a capture does.
struct OpenedPort {
    explicit OpenedPort(const std::string& path, PortDcb dcb = {10400, 1, 8, 0, 0},
                        std::uint32_t gapMs = 10) {
        EXPECT_EQ(port->Open(path), 0u);
        EXPECT_EQ(port->Purge(), 0u);
        EXPECT_EQ(port->ClearEventMask(), 0u);
        PortDcb current;
        EXPECT_EQ(port->GetState(current), 0u);
        EXPECT_EQ(port->SetState(dcb), 0u);
        EXPECT_EQ(port->SetupQueues(4090, 300), 0u);
        EXPECT_EQ(port->SetTimeouts({gapMs, 0, 500, 5, 0}), 0u);
    }
    std::vector<std::uint8_t> Read(SysError* error = nullptr) {
        std::array<std::uint8_t, 4095> buffer{};
        std::uint32_t n = 0;
        const SysError e = port->Read(buffer, n);
        if (error) *error = e; else EXPECT_EQ(e, 0u);
        return {buffer.begin(), buffer.begin() + n};
    }
    std::unique_ptr<SerialPort> port = MakeSerialPort();
};

}  // namespace

TEST(SerialPortPosix, SetsTheExactRate) {
    // A pty keeps the rate it is given (it forces 8 data bits and no parity, so the frame format
    // is checked on the configuration itself, in the termios2 tests).
    for (std::uint32_t rate : {10400u, 9600u, 62500u, 115200u, 1u}) {
        PtyPair pty;
        OpenedPort opened(pty.SlavePath(), {rate, 1, 8, 0, 0});
        PortDcb got;
        ASSERT_EQ(opened.port->GetState(got), 0u);
        EXPECT_EQ(got.BaudRate, rate);
        EXPECT_EQ(got.Flags, 1u) << "no flow control, no parity checking";
    }
}

TEST(SerialPortPosix, LineIsRawWithNoTimingLeftToTheDriver) {
    PtyPair pty;
    OpenedPort opened(pty.SlavePath());
    termios tio{};
    ASSERT_EQ(::tcgetattr(pty.MasterFd(), &tio), 0);
    EXPECT_EQ(tio.c_iflag, 0u);
    EXPECT_EQ(tio.c_lflag, 0u);
    EXPECT_EQ(tio.c_oflag, 0u);
    EXPECT_TRUE(tio.c_cflag & CLOCAL);
    EXPECT_TRUE(tio.c_cflag & CREAD);
    EXPECT_FALSE(tio.c_cflag & CRTSCTS);
    EXPECT_EQ(tio.c_cc[VMIN], 0);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
}

TEST(SerialPortPosix, RefusedSettingFailsTheSetState) {
    PtyPair pty;
    auto port = MakeSerialPort();
    ASSERT_EQ(port->Open(pty.SlavePath()), 0u);
    EXPECT_EQ(port->SetState({10400, 1, 8, 255, 0}), Err(EINVAL));
    EXPECT_EQ(port->SetState({0, 1, 8, 0, 0}), Err(EINVAL));
}

TEST(SerialPortPosix, OpenFailuresKeepTheSystemCode) {
    auto port = MakeSerialPort();
    EXPECT_EQ(port->Open("/dev/tarvel-no-such-port"), Err(ENOENT));
    EXPECT_EQ(port->Open("tarvel-no-such-port"), Err(ENOENT));
    EXPECT_EQ(port->Open("/dev/null"), Err(ENOTTY));
    port->Close();  // closing a port that never opened does nothing
}

TEST(SerialPortPosix, SecondOpenOfABusyPortFails) {
    PtyPair pty;
    auto first = MakeSerialPort();
    ASSERT_EQ(first->Open(pty.SlavePath()), 0u);
    auto second = MakeSerialPort();
    EXPECT_EQ(second->Open(pty.SlavePath()), Err(EBUSY));

    first->Close();
    EXPECT_EQ(second->Open(pty.SlavePath()), 0u) << "the close releases the port";
}

TEST(SerialPortPosix, PortLockedByAnotherProgramIsBusy) {
    PtyPair pty;
    UniqueFd other(::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(other);
    ASSERT_EQ(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(MakeSerialPort()->Open(pty.SlavePath()), Err(EBUSY));
}

TEST(SerialPortPosix, EveryByteArrivesUnchanged) {
    PtyPair pty;
    OpenedPort opened(pty.SlavePath());
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
    pty.Write(all);
    std::vector<std::uint8_t> got;
    while (got.size() < all.size()) {
        const auto chunk = opened.Read();
        ASSERT_FALSE(chunk.empty()) << "bytes lost after " << got.size();
        got.insert(got.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(got, all);
}

TEST(SerialPortPosix, PurgeDiscardsWhatCameBeforeTheOpen) {
    PtyPair pty;
    auto port = MakeSerialPort();
    ASSERT_EQ(port->Open(pty.SlavePath()), 0u);
    const std::uint8_t stale[] = {1, 2, 3};
    pty.Write(stale);
    ASSERT_EQ(port->Purge(), 0u);
    ASSERT_EQ(port->SetState({10400, 1, 8, 0, 0}), 0u);
    ASSERT_EQ(port->SetTimeouts({10, 0, 100, 0, 0}), 0u);
    std::array<std::uint8_t, 4095> buffer{};
    std::uint32_t n = 99;
    EXPECT_EQ(port->Read(buffer, n), 0u);
    EXPECT_EQ(n, 0u);
}

TEST(SerialPortPosix, SilentLineReturnsNothingAfterTheTotalTimeout) {
    PtyPair pty;
    OpenedPort opened(pty.SlavePath());
    const auto start = Clock::now();
    EXPECT_TRUE(opened.Read().empty());
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 500ms);
    EXPECT_LT(took, 5s);
}

TEST(SerialPortPosix, ReadStopsAtTheBufferSize) {
    PtyPair pty;
    OpenedPort opened(pty.SlavePath());
    const std::vector<std::uint8_t> burst(5000, 0x55);
    std::thread writer([&] { pty.Write(burst); });
    const auto first = opened.Read();
    const auto second = opened.Read();
    writer.join();
    EXPECT_EQ(first.size(), 4095u);
    EXPECT_EQ(second.size(), 905u);
}

TEST(SerialPortPosix, HangUpIsAReadFailure) {
    PtyPair pty;
    OpenedPort opened(pty.SlavePath());
    const std::uint8_t frame[] = {0x83, 0xF1, 0x10};
    pty.Write(frame);
    EXPECT_EQ(opened.Read(), std::vector<std::uint8_t>(std::begin(frame), std::end(frame)));
    pty.CloseMaster();  // the adapter is unplugged
    SysError error = 0;
    EXPECT_TRUE(opened.Read(&error).empty());
    EXPECT_EQ(error, Err(EIO));
}
