// A simulated session on a real pseudo-terminal, captured by the real engine with read timeouts
// that cut it as sent, that cut every byte apart, and that merge request and answer, then
// decoded: the messages, their directions and services are the simulator's own. And the same
// capture followed live by kline-decode while the engine writes its log.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "capture/capture_log_reader.h"
#include "decode_fixture.h"
#include "support/capture_fixture.h"
#include "support/child_process.h"
#include "tools/sim/fixed_frames.h"
#include "tools/sim/iso9141_session.h"
#include "tools/sim/kwp2000_session.h"
#include "tools/sim/monotonic_clock.h"
#include "tools/sim/pacer.h"

using namespace std::chrono_literals;

namespace {

struct SessionRun {
    const char* name;
    const char* scenario;
    sim::SessionTiming timing;
    std::uint32_t readTimeoutMs;
    std::size_t frames;
    bool expectJoined;
    bool expectSplit;
};

// The names the decoder must give the simulator's messages, in the order it sends them.
const std::vector<std::string> kKwpNames = {"fast init wake-up", "StartCommunication",
                                            "StartCommunication positive response"};
const std::vector<std::string> kKwpLoop = {"ReadDataByLocalIdentifier",
                                           "ReadDataByLocalIdentifier positive response",
                                           "TesterPresent",
                                           "TesterPresent positive response",
                                           "ReadECUIdentification",
                                           "ReadECUIdentification positive response"};
const std::vector<std::string> kIsoNames = {"5-baud init address", "5-baud sync and key bytes",
                                            "5-baud inverted key byte", "5-baud inverted address"};
const std::vector<std::string> kIsoLoop = {"ShowCurrentData", "ShowCurrentData positive response"};

std::string ExpectedName(const SessionRun& run, std::size_t i) {
    const bool kwp = std::string(run.scenario) == "kwp2000";
    const auto& start = kwp ? kKwpNames : kIsoNames;
    const auto& loop = kwp ? kKwpLoop : kIsoLoop;
    return i < start.size() ? start[i] : loop[(i - start.size()) % loop.size()];
}

// Whether the log shows each frame sent in time: its bytes in lines stamped at most
// kHeldUpMs apart one after the other (a K-line message allows pauses of 20 ms inside it).
constexpr std::uint32_t kHeldUpMs = 30;

std::vector<bool> ShownInTime(const std::vector<std::string>& logLines,
                              const std::vector<sim::TimedFrame>& frames) {
    std::vector<std::uint32_t> stampOfByte;
    CaptureLogLine line;
    for (const auto& text : logLines)
        if (ParseCaptureLogLine(text, line).empty() && line.kind == CaptureLogLine::Kind::Frame)
            stampOfByte.insert(stampOfByte.end(), line.bytes.size(), line.offsetMs);
    std::vector<bool> inTime;
    std::size_t at = 0;
    for (const auto& frame : frames) {
        bool ok = at + frame.bytes.size() <= stampOfByte.size();
        for (std::size_t k = at + 1; ok && k < at + frame.bytes.size(); ++k)
            ok = stampOfByte[k] - stampOfByte[k - 1] <= kHeldUpMs;
        inTime.push_back(ok);
        at += frame.bytes.size();
    }
    return inTime;
}

void PrintTo(const SessionRun& run, std::ostream* out) {
    *out << run.name;
}

class DecodeSimulatedSession : public CaptureFixture,
                               public ::testing::WithParamInterface<SessionRun> {};

}  // namespace

TEST_P(DecodeSimulatedSession, MessagesDirectionsAndServicesAreWhatWasSent) {
    const SessionRun& run = GetParam();
    std::unique_ptr<sim::FrameSource> session;
    if (std::string(run.scenario) == "kwp2000")
        session = std::make_unique<sim::Kwp2000Session>(run.timing);
    else
        session = std::make_unique<sim::Iso9141Session>(run.timing);
    std::vector<sim::TimedFrame> frames;
    while (frames.size() < run.frames) frames.push_back(*session->Next());

    std::vector<sim::PtyLine> lines(1);
    mv.PortName = lines[0].SlavePath();
    mv.ReadTimeout = run.readTimeoutMs;
    Start();
    ASSERT_TRUE(lines[0].WaitUntilReaderFlushed(10s)) << "the capture never opened the port";
    sim::FixedFrames source(frames);
    std::atomic<bool> stop{false};
    const auto totals =
        sim::Pace(lines, source, sim::MonotonicNow() + sim::Millis(20), stop, [](const auto&) {});
    StopAndWait();
    ASSERT_EQ(totals.dropped, 0u);

    const std::vector<std::string> logLines = LogFileLines();
    std::string log;
    for (const auto& line : logLines) log += line + "\r\n";
    const Decoded decoded = DecodeLog(log);
    EXPECT_TRUE(decoded.badLines.empty());

    // Whatever a stall cut or merged, every byte comes out once, in order.
    std::vector<std::uint8_t> sent, found;
    for (const auto& frame : frames)
        sent.insert(sent.end(), frame.bytes.begin(), frame.bytes.end());
    for (const auto& m : decoded.messages)
        found.insert(found.end(), m.bytes.begin(), m.bytes.end());
    ASSERT_EQ(found, sent);

    // A message is found as itself where the log shows it sent in time. A held-up simulator or
    // capture may leave a gap inside a message longer than any pause a K-line message allows;
    // that message, and the one after it, may then come out as raw bytes.
    const std::vector<bool> onTime = ShownInTime(logLines, frames);
    std::map<std::size_t, const DecodedMessage*> byStart;
    for (std::size_t at = 0; const auto& m : decoded.messages) {
        byStart[at] = &m;
        at += m.bytes.size();
    }
    bool joined = false, split = false;
    std::size_t start = 0, heldUp = 0;
    for (std::size_t i = 0; i < frames.size(); start += frames[i].bytes.size(), ++i) {
        SCOPED_TRACE(i);
        if (!onTime[i] || (i > 0 && !onTime[i - 1])) {
            ++heldUp;
            continue;
        }
        const auto it = byStart.find(start);
        ASSERT_NE(it, byStart.end()) << "no message begins where this one does";
        const DecodedMessage& m = *it->second;
        EXPECT_EQ(m.bytes, frames[i].bytes);
        EXPECT_EQ(m.direction, frames[i].sender == sim::Party::Tester
                                   ? decode::Direction::TesterToEcu
                                   : decode::Direction::EcuToTester);
        EXPECT_EQ(m.name, ExpectedName(run, i));
        if (m.hasChecksum) {
            EXPECT_TRUE(m.checksumOk);
        }
        joined = joined || m.joined;
        split = split || m.split;
    }
    if (heldUp > 0)
        std::cout << "[   NOTE   ] " << heldUp << " of " << frames.size()
                  << " messages held up in the log, or after one that was\n";
    // Only the cut each read timeout was chosen for is certain: a writer held up on a busy
    // machine may cut or merge elsewhere too, and the messages above must come out right anyway.
    if (run.expectJoined) {
        EXPECT_TRUE(joined) << "a message the gap cut apart";
    }
    if (run.expectSplit) {
        EXPECT_TRUE(split) << "a line holding two messages";
    }
}

// Read timeouts against the session's pauses, each with margins far beyond this machine's stalls:
// the cut lies between P1/P4 and P2, every byte apart (P1 and P4 of 8 ms against 2 ms), or
// request and answer together (P2 of 30 ms against 60 ms, P3 of 120 ms after).
INSTANTIATE_TEST_SUITE_P(
    ReadTimeouts, DecodeSimulatedSession,
    ::testing::Values(
        SessionRun{
            "Kwp2000OneLineAMessage", "kwp2000", {10400, 1, 30, 100, 5}, 12, 13, false, false},
        SessionRun{"Kwp2000EveryByteALine", "kwp2000", {10400, 8, 30, 100, 8}, 2, 9, true, false},
        SessionRun{"Kwp2000RequestAndAnswerInOneLine",
                   "kwp2000",
                   {10400, 1, 30, 120, 5},
                   60,
                   13,
                   false,
                   true},
        SessionRun{
            "Iso9141OneLineAMessage", "iso9141", {10400, 1, 30, 100, 5}, 12, 10, false, false}),
    [](const auto& instance) { return std::string(instance.param.name); });

// kline-decode --follow on the log a running capture writes: each message shows while the
// capture still runs, and the capture's close line ends the decoder.
TEST_F(CaptureFixture, KlineDecodeFollowsTheLogOfARunningCapture) {
    sim::Kwp2000Session session(sim::SessionTiming{});
    std::vector<sim::TimedFrame> frames;
    while (frames.size() < 9) frames.push_back(*session.Next());

    std::vector<sim::PtyLine> lines(1);
    mv.PortName = lines[0].SlavePath();
    Start();
    ASSERT_TRUE(lines[0].WaitUntilReaderFlushed(10s)) << "the capture never opened the port";
    const auto names = dir.FileNames();
    ASSERT_EQ(names.size(), 1u) << "the log exists from the capture's start";
    ChildProcess decoder(
        {KLINE_DECODE_PATH, "--follow", "--no-summary", "--color", "never", dir.Path() + names[0]});

    sim::FixedFrames source(frames);
    std::atomic<bool> stop{false};
    sim::Pace(lines, source, sim::MonotonicNow() + sim::Millis(20), stop, [](const auto&) {});
    EXPECT_TRUE(decoder.ReadOutputUntil("ReadECUIdentification positive response", 20s))
        << "the last answer, decoded while the capture runs: " << decoder.Output()
        << decoder.Errors();
    EXPECT_EQ(mv.State.load(), 2) << "still capturing";
    StopAndWait();
    EXPECT_EQ(decoder.Wait(10s), 0) << decoder.Errors();
    std::size_t messages = 0;
    for (std::size_t at = decoder.Output().find('\n'); at != std::string::npos;
         at = decoder.Output().find('\n', at + 1))
        ++messages;
    EXPECT_EQ(messages, frames.size()) << decoder.Output();
    EXPECT_EQ(decoder.Errors(), "");
}
