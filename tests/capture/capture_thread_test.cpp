// Whole captures on their own thread, over real pseudo-terminals.
#include <time.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <thread>

#include "capture/log_file_name.h"
#include "support/capture_fixture.h"
#include "support/pty_pair.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t Err(int e) { return static_cast<std::uint32_t>(e); }

class CaptureThread : public CaptureFixture {
public:
    void StartOnPty() {
        mv.PortName = pty.SlavePath();
        Start();
        ASSERT_TRUE(pty.WaitUntilConfigured(10s)) << "the capture never configured the port";
    }
    std::vector<std::vector<std::uint8_t>> Frames() const { return FramesIn(dir); }
    PtyPair pty;
};

}  // namespace

TEST_F(CaptureThread, OpenAndCloseLinesAreExact) {
    StartOnPty();
    StopAndWait();
    const std::string port = pty.SlavePath();
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{
                              "Open " + port + " Baudrate=10400b/s RTO=10ms DTR=ON RTS=OFF",
                              "Close " + port}));
    EXPECT_EQ(mv.State.load(), kStateIdle);
    EXPECT_EQ(mv.ErrorCode.load(), 0u);
}

TEST_F(CaptureThread, StopBeforeTheOpenStillMakesOneRead) {
    struct Case {
        bool dtr, rts;
        const char* tail;
    };
    const Case cases[] = {{false, false, " DTR=OFF RTS=OFF"}, {true, true, " DTR=ON RTS=ON"},
                          {false, true, " DTR=OFF RTS=ON"}};
    for (const auto& c : cases) {
        TempDir caseDir;
        mv.ExeDir = caseDir.Path();
        mv.DtrOn = c.dtr;
        mv.RtsOn = c.rts;
        mv.ReadTimeout = 200;
        mv.BaudRate = 9600;
        PtyPair casePty;
        mv.PortName = casePty.SlavePath();
        Start();
        mv.Running = false;  // Stop pressed while the port is still being opened
        ASSERT_TRUE(LiveCaptures::WaitUntilNone(10s));
        mv.ExeDir = dir.Path();
        std::ifstream file(caseDir.Path() + caseDir.FileNames().at(0), std::ios::binary);
        std::string open, close;
        std::getline(file, open);
        std::getline(file, close);
        EXPECT_EQ(open.substr(12), "Open " + casePty.SlavePath() + " Baudrate=9600b/s RTO=200ms" +
                                       c.tail + "\r");
        EXPECT_EQ(close.substr(12), "Close " + casePty.SlavePath() + "\r");
    }
}

TEST_F(CaptureThread, FramesSplitAtLongGapsAndJoinAtShortPauses) {
    // Margins far beyond the host stalls of a loaded machine: pauses of 5 ms inside a frame and
    // gaps of 250 ms after it, against a read timeout of 50 ms.
    mv.ReadTimeout = 50;
    StartOnPty();
    const std::vector<std::vector<std::uint8_t>> sent = {
        {0x81, 0x10, 0xF1, 0x81, 0x03}, {0x83, 0xF1, 0x10, 0xC1, 0xEF, 0x8F, 0xC4}, {0x00}};
    WriteFrames(pty, sent, 5ms, 250ms);
    StopAndWait();
    EXPECT_EQ(Frames(), sent);
    const auto lines = LogFileLines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2].substr(12), "83 F1 10 C1 EF 8F C4 ");
    EXPECT_GE(OffsetOf(lines[2]) - OffsetOf(lines[1]), 200u) << "frames are a gap apart";
}

TEST_F(CaptureThread, BurstLongerThanABufferIsCutAtTheReadSize) {
    mv.ReadTimeout = 50;
    StartOnPty();
    std::vector<std::uint8_t> burst(5000);
    for (std::size_t i = 0; i < burst.size(); ++i) burst[i] = static_cast<std::uint8_t>(i * 7);
    pty.Write(burst);
    std::vector<std::vector<std::uint8_t>> expected = {
        {burst.begin(), burst.begin() + 4095}, {burst.begin() + 4095, burst.end()}};
    SleepUntil(Clock::now() + 1000ms);  // then the line stays quiet for two whole reads
    StopAndWait();
    const auto frames = Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].size(), 4095u);
    EXPECT_EQ(frames[1].size(), 905u);
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(LogFileLines()[1].size(), 12u + 3u * 4095u);
}

TEST_F(CaptureThread, UnbrokenStreamIsCutByTheTotalTimeout) {
    mv.ReadTimeout = 100;
    StartOnPty();
    std::vector<std::uint8_t> stream(700);
    std::iota(stream.begin(), stream.end(), 0);
    WriteFrames(pty, {stream}, 2ms, 400ms);  // 1.4 s of bytes 2 ms apart, then quiet
    StopAndWait();
    const auto frames = Frames();
    std::vector<std::uint8_t> joined;
    for (const auto& f : frames) joined.insert(joined.end(), f.begin(), f.end());
    EXPECT_EQ(joined, stream) << "no byte lost, none reordered";
    ASSERT_GE(frames.size(), 3u);
    const auto lines = LogFileLines();
    // Reads follow one another; each of the middle ones lasted the full 500 ms.
    for (std::size_t i = 2; i + 2 < lines.size() - 1; ++i)
        EXPECT_GE(OffsetOf(lines[i + 1]) - OffsetOf(lines[i]), 490u) << lines[i + 1];
}

TEST_F(CaptureThread, StopWhileBytesArriveLogsThemBeforeTheClose) {
    mv.ReadTimeout = 100;
    StartOnPty();
    std::vector<std::uint8_t> stream(300);
    std::iota(stream.begin(), stream.end(), 0);
    auto at = Clock::now();
    for (std::size_t i = 0; i < stream.size(); ++i) {
        SleepUntil(at += 2ms);
        pty.WriteByte(stream[i]);
        if (i == 100) mv.Running = false;  // Stop in the middle of the stream
    }
    ASSERT_TRUE(LiveCaptures::WaitUntilNone(10s));
    const auto texts = LogTexts();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_TRUE(texts.back().starts_with("Close "));
    std::vector<std::uint8_t> joined;
    for (const auto& f : Frames()) joined.insert(joined.end(), f.begin(), f.end());
    ASSERT_GT(joined.size(), 100u) << "the bytes before Stop are logged";
    EXPECT_TRUE(std::equal(joined.begin(), joined.end(), stream.begin()));
}

TEST_F(CaptureThread, HangUpEndsTheCaptureWithTheReadError) {
    StartOnPty();
    WaitForState(kStateConnected);  // the device goes once the capture runs, not during the open
    pty.CloseMaster();
    ASSERT_TRUE(LiveCaptures::WaitUntilNone(10s));
    const auto texts = LogTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(texts[0].starts_with("Open "));
    EXPECT_EQ(texts[1], "Close " + pty.SlavePath());
    EXPECT_EQ(mv.ErrorCode.load(), Err(EIO));
    EXPECT_EQ(mv.State.load(), kStateIdle);
    EXPECT_TRUE(mv.Running.load()) << "a capture that ends by itself leaves Running alone";
}

TEST_F(CaptureThread, OpenFailuresLogTheCloseLineAlone) {
    struct Case {
        const char* what;
        std::function<void(CaptureThread&)> arrange;
        std::uint32_t error;
    };
    auto holder = platform::MakeSerialPort();
    const Case cases[] = {
        {"no such port", [](CaptureThread& t) { t.mv.PortName = "tarvel-no-such-port"; }, Err(ENOENT)},
        {"busy port",
         [&](CaptureThread& t) {
             t.mv.PortName = t.pty.SlavePath();
             ASSERT_EQ(holder->Open(t.pty.SlavePath()), 0u);
         },
         Err(EBUSY)},
        {"baud rate 0", [](CaptureThread& t) { t.mv.PortName = t.pty.SlavePath(); t.mv.BaudRate = 0; }, Err(EINVAL)},
        {"no parity chosen", [](CaptureThread& t) { t.mv.PortName = t.pty.SlavePath(); t.mv.Parity = -1; }, Err(EINVAL)},
        {"no stop bits chosen", [](CaptureThread& t) { t.mv.PortName = t.pty.SlavePath(); t.mv.StopBits = -1; }, Err(EINVAL)},
    };
    for (const auto& c : cases) {
        TempDir caseDir;
        mv.ExeDir = caseDir.Path();
        SetUp();
        mv.ExeDir = caseDir.Path();
        c.arrange(*this);
        Start();
        ASSERT_TRUE(LiveCaptures::WaitUntilNone(10s)) << c.what;
        holder->Close();
        EXPECT_EQ(mv.ErrorCode.load(), c.error) << c.what;
        EXPECT_EQ(mv.State.load(), kStateIdle) << c.what;
        EXPECT_TRUE(mv.Running.load()) << c.what;
        std::ifstream file(caseDir.Path() + caseDir.FileNames().at(0), std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(all.substr(12), "Close " + mv.PortName + "\r\n") << c.what;
    }
}

TEST_F(CaptureThread, SixDataBitsFromAnEmptyListIsAValidSize) {
    mv.DataBits = 6;
    StartOnPty();
    StopAndWait();
    EXPECT_EQ(mv.ErrorCode.load(), 0u);
    EXPECT_TRUE(LogTexts().at(0).starts_with("Open "));
}

TEST_F(CaptureThread, ACaptureNeverReplacesAnEarlierLog) {
    // Take both names the capture can get (this second and the next) before it starts.
    const time_t now = time(nullptr);
    std::vector<std::string> taken;
    for (time_t t : {now, now + 1}) {
        tm local{};
        localtime_r(&t, &local);
        const std::string path = dir.Path() + LogFileStem({local.tm_year + 1900, local.tm_mon + 1,
                                                           local.tm_mday, local.tm_hour,
                                                           local.tm_min, local.tm_sec}) + ".log";
        std::ofstream(path, std::ios::binary) << "earlier capture\r\n";
        taken.push_back(path);
    }
    mv.PortName = "tarvel-no-such-port";
    Start();
    ASSERT_TRUE(LiveCaptures::WaitUntilNone(10s));
    for (const auto& path : taken) {
        std::ifstream file(path, std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(all, "earlier capture\r\n");
    }
    const auto names = dir.FileNames();
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.ends_with("_2.log"); }),
              1);
}

TEST_F(CaptureThread, StopAllEndsARunningCaptureWithItsLogSaved) {
    StartOnPty();
    const std::uint8_t frame[] = {0xC1, 0x33, 0xF1, 0x81, 0x66};
    pty.Write(frame);
    LiveCaptures::RequestStopAll();  // the window closing: Running stays as it is
    ASSERT_TRUE(LiveCaptures::WaitUntilNone(10s));
    EXPECT_EQ(LiveCaptures::Count(), 0u);
    const auto texts = LogTexts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_TRUE(texts.front().starts_with("Open "));
    EXPECT_TRUE(texts.back().starts_with("Close "));
}

TEST_F(CaptureThread, ASecondCaptureContinuesTheOffsetsOfTheFirst) {
    mv.PortName = "tarvel-no-such-port";
    Start();
    ASSERT_TRUE(LiveCaptures::WaitUntilNone(10s));
    const std::uint32_t first = OffsetOf(LogFileLines().at(0));
    std::filesystem::remove(dir.Path() + dir.FileNames().at(0));
    StartOnPty();
    StopAndWait();
    const auto lines = LogFileLines();
    EXPECT_GE(OffsetOf(lines.at(0)), first);
    EXPECT_GE(OffsetOf(lines.at(1)), OffsetOf(lines.at(0)));
}
