// The simulator on real pseudo-terminals: what it writes arrives whole, on schedule and never
// early, a capture cuts it into the frames that were sent, and the program stops when told.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "capture/capture_log_format.h"
#include "support/capture_fixture.h"
#include "tools/sim/fixed_frames.h"
#include "tools/sim/flood.h"
#include "tools/sim/kwp2000_session.h"
#include "tools/sim/monotonic_clock.h"
#include "tools/sim/pacer.h"

using namespace sim;
using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads `count` bytes from a pty slave, or what came before `timeout` passed without a byte.
Bytes ReadSlave(const std::string& path, std::size_t count, int timeoutMs = 10'000) {
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    EXPECT_TRUE(fd) << path;
    Bytes got;
    std::vector<std::uint8_t> buffer(65536);
    while (fd && got.size() < count) {
        pollfd pfd{fd.get(), POLLIN, 0};
        if (::poll(&pfd, 1, timeoutMs) <= 0) break;
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n > 0) got.insert(got.end(), buffer.begin(), buffer.begin() + n);
    }
    return got;
}

std::vector<TimedFrame> KwpFrames(const SessionTiming& timing, std::size_t count) {
    Kwp2000Session session(timing);
    std::vector<TimedFrame> frames;
    while (frames.size() < count) frames.push_back(*session.Next());
    return frames;
}

struct Written {
    Bytes bytes;
    Nanos first, last;
};

class SimulatorCapture : public CaptureFixture {};

}  // namespace

// Short ECU and tester inter-byte times against long pauses between messages: a capture with a
// gap between the two must give back exactly the frames that were sent, even on a busy machine.
TEST_F(SimulatorCapture, CaptureCutsTheSessionIntoTheFramesSentNoneEarly) {
    const SessionTiming timing{10400, 0, 50, 80, 5};
    const auto frames = KwpFrames(timing, 12);

    std::vector<PtyLine> lines(1);
    mv.PortName = lines[0].SlavePath();
    mv.ReadTimeout = 20;
    Start();
    ASSERT_TRUE(lines[0].WaitUntilReaderFlushed(10s)) << "the capture never opened the port";

    FixedFrames source(frames);
    std::atomic<bool> stop{false};
    std::vector<Written> written;
    const Nanos origin = MonotonicNow() + Millis(20);
    const PaceTotals totals = Pace(lines, source, origin, stop, [&](const WrittenFrame& f) {
        written.push_back(
            {Bytes(f.bytes.begin(), f.bytes.end()), f.firstWritten[0], f.lastWritten[0]});
    });
    StopAndWait();

    EXPECT_EQ(totals.dropped, 0u);
    ASSERT_EQ(written.size(), frames.size());
    std::vector<Bytes> sent;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(written[i].bytes, frames[i].bytes);
        EXPECT_GE(written[i].first, origin + frames[i].at.front())
            << "frame " << i << " went out early";
        EXPECT_GE(written[i].last, origin + frames[i].End()) << "frame " << i << " ended early";
        sent.push_back(frames[i].bytes);
    }
    std::vector<Bytes> captured;
    for (const auto& text : LogTexts())
        if (!text.starts_with(capture_log::kOpen) && !text.starts_with(capture_log::kClose))
            captured.push_back(FrameBytes(text));
    EXPECT_EQ(captured, sent);
}

TEST(Flood, EveryByteArrivesInOrderWhileTheReaderIsSlowerThanTheWriter) {
    std::vector<PtyLine> lines(1);
    constexpr std::uint64_t kBytes = 1'000'000;  // far beyond what a pty holds
    std::atomic<bool> stop{false};
    FloodTotals totals;
    std::thread writer([&] { totals = Flood(lines, kBytes, stop); });
    const Bytes got = ReadSlave(lines[0].SlavePath(), kBytes);
    writer.join();
    EXPECT_EQ(totals.bytes, kBytes);
    ASSERT_EQ(got.size(), kBytes);
    for (std::uint64_t i = 0; i < kBytes; ++i)
        if (got[i] != FloodByte(i)) FAIL() << "byte " << i << " differs";
}

TEST(Pace, ALineNobodyReadsDropsBytesInsteadOfHoldingUpTheSchedule) {
    std::vector<PtyLine> lines(1);
    std::vector<TimedFrame> frames;
    for (int i = 0; i < 100; ++i) frames.push_back(PlaceMessage(Bytes(1000, 0x55), 0, 0, 0));
    FixedFrames source(std::move(frames));
    std::atomic<bool> stop{false};
    std::uint64_t reported = 0;
    const PaceTotals totals = Pace(lines, source, MonotonicNow(), stop,
                                   [&](const WrittenFrame& f) { reported += f.bytes.size(); });
    EXPECT_GT(totals.dropped, 0u);
    EXPECT_EQ(totals.bytes + totals.dropped, 100'000u);
    EXPECT_EQ(reported, totals.bytes) << "the ground truth holds only what was written";
}

// The program as ./run starts it: it prints the line to capture from, writes a session into it
// with its ground truth, and ends cleanly on SIGTERM.
TEST(KlineSimProgram, PrintsItsLineSendsTheSessionAndEndsOnSigterm) {
    TempDir dir;
    const std::string truthPath = dir.Path() + "truth.txt";
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    platform::UniqueFd readEnd(out[0]), writeEnd(out[1]);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(writeEnd.get(), STDOUT_FILENO);
        ::execl(KLINE_SIM_PATH, "kline-sim", "kwp2000", "--truth", truthPath.c_str(), "--lead", "0",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    writeEnd.reset();
    std::string path;
    char c;
    while (::read(readEnd.get(), &c, 1) == 1 && c != '\n') path += c;
    ASSERT_TRUE(path.starts_with("/dev/pts/")) << path;

    // The wake-up byte, StartCommunication and its answer: 1 + 5 + 7 bytes.
    const Bytes got = ReadSlave(path, 13);
    EXPECT_EQ(
        got, (Bytes{0x00, 0x81, 0x10, 0xF1, 0x81, 0x03, 0x83, 0xF1, 0x10, 0xC1, 0xEF, 0x8F, 0xC3}));

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    platform::UniqueFd pidFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    ASSERT_TRUE(pidFd);
    pollfd pfd{pidFd.get(), POLLIN, 0};
    ASSERT_EQ(::poll(&pfd, 1, 10'000), 1) << "kline-sim did not end on SIGTERM";
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    std::ifstream truth(truthPath);
    std::string first, second;
    ASSERT_TRUE(std::getline(truth, first) && std::getline(truth, second));
    std::istringstream fields(second);
    long long firstNs = 0, lastNs = 0;
    fields >> firstNs >> lastNs;
    EXPECT_GT(lastNs, firstNs) << second;
    EXPECT_TRUE(second.ends_with(" 81 10 F1 81 03 ")) << second;
}
