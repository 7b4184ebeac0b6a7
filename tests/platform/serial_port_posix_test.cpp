// The POSIX serial port on real pseudo-terminals. Ptys ignore rate and frame format, so those are
// checked through the configuration the kernel then holds.
#include "platform/posix/serial_port_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <thread>
#include <vector>

#include "platform/posix/unique_fd.h"
#include "support/pty_pair.h"
#include "support/stalled_reader.h"

using namespace platform;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr SysError Err(int e) {
    return static_cast<SysError>(e);
}

// Opens and configures a port the way a capture does.
struct OpenedPort {
    explicit OpenedPort(const std::string& path, PortDcb dcb = {10400, 1, 8, 0, 0},
                        std::uint32_t gapMs = 10, PosixPortSeams seams = {})
        : port(MakePosixSerialPort(std::move(seams))) {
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
        if (error)
            *error = e;
        else
            EXPECT_EQ(e, 0u);
        return {buffer.begin(), buffer.begin() + n};
    }
    std::unique_ptr<SerialPort> port;
};

// Opens `path` as a program that takes no lock, and as another user where this one is root (whom
// TIOCEXCL lets through): 0, or the open's errno.
int OpenAsAnotherProgram(const std::string& path) {
    if (::geteuid() != 0) {
        UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        return fd ? 0 : errno;
    }
    if (::chmod(path.c_str(), 0666) != 0) return errno;  // our own pty: let that user in
    const pid_t child = ::fork();
    if (child < 0) return errno;
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(255);  // nobody
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ::_exit(fd >= 0 ? 0 : errno);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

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

TEST(SerialPortPosix, AProgramThatTakesNoLockIsKeptOutToo) {
    PtyPair pty;
    auto port = MakeSerialPort();
    ASSERT_EQ(port->Open(pty.SlavePath()), 0u);
    EXPECT_EQ(OpenAsAnotherProgram(pty.SlavePath()), EBUSY);
    port->Close();
    EXPECT_EQ(OpenAsAnotherProgram(pty.SlavePath()), 0) << "the close lets others in again";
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
    // Only a bound that load cannot break: a read that gave up early would spin. How long it
    // really lasts is the benchmark's (wake-ups of an idle capture).
    EXPECT_GE(Clock::now() - start, 500ms);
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

TEST(SerialPortPosix, HangUpIsAReadFailureAfterTheBytesTakenBeforeIt) {
    PtyPair pty;
    PosixPortSeams seams;
    // The adapter is unplugged while the read waits for more of a frame it has begun.
    seams.beforeWait = [&pty](std::uint32_t bytesTaken) {
        if (bytesTaken > 0) pty.CloseMaster();
    };
    OpenedPort opened(pty.SlavePath(), {10400, 1, 8, 0, 0}, 10, std::move(seams));
    pty.WriteByte(0x83);
    EXPECT_EQ(opened.Read(), std::vector<std::uint8_t>{0x83});
    for (int read = 0; read < 2; ++read) {  // the failure held back, then the port's own
        SysError error = 0;
        EXPECT_TRUE(opened.Read(&error).empty());
        EXPECT_EQ(error, Err(EIO));
    }
}

TEST(SerialPortPosix, AReaderWokenPastTheGapLeavesTheWaitingBytesForTheNextRead) {
    PtyPair pty;
    PosixPortSeams seams;
    seams.beforeWait = StallOnceWhileBytesWait(pty, {0xF1}, 10ms);
    OpenedPort opened(pty.SlavePath(), {10400, 1, 8, 0, 0}, 10, std::move(seams));
    pty.WriteByte(0x81);
    EXPECT_EQ(opened.Read(), std::vector<std::uint8_t>{0x81});
    EXPECT_TRUE(opened.port->LastReadWokeLate()) << "the cut may have split a frame";
    EXPECT_EQ(opened.Read(), std::vector<std::uint8_t>{0xF1});
    EXPECT_FALSE(opened.port->LastReadWokeLate());
}

TEST(SerialPortPosix, ConfigurationLowersDtrAndRtsAndEachRaiseRaisesItsLine) {
    struct Call {
        unsigned long request;
        int lines;
    };
    const std::vector<Call> expected = {
        {TIOCMBIC, TIOCM_DTR | TIOCM_RTS}, {TIOCMBIS, TIOCM_DTR}, {TIOCMBIS, TIOCM_RTS}};
    // What the driver answers, and what the port then reports: a device without modem lines
    // (ENOTTY, EINVAL) takes the change as done; a real port's failure is an error.
    const std::pair<int, SysError> answers[] = {{0, 0}, {ENOTTY, 0}, {EINVAL, 0}, {EIO, Err(EIO)}};
    for (const auto& [answer, reported] : answers) {
        SCOPED_TRACE(answer);
        std::vector<Call> calls;
        PosixPortSeams seams;
        seams.modemLines = [&calls, answer](int, unsigned long request, int lines) {
            calls.push_back({request, lines});
            errno = answer;
            return answer == 0 ? 0 : -1;
        };
        PtyPair pty;
        auto port = MakePosixSerialPort(std::move(seams));
        ASSERT_EQ(port->Open(pty.SlavePath()), 0u);
        EXPECT_EQ(port->SetState({10400, 1, 8, 0, 0}), reported);
        EXPECT_EQ(port->RaiseDtr(), reported);
        EXPECT_EQ(port->RaiseRts(), reported);
        ASSERT_EQ(calls.size(), expected.size());
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].request, expected[i].request) << i;
            EXPECT_EQ(calls[i].lines, expected[i].lines) << i;
        }
    }
}
