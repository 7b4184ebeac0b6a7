// The timing-error flag: a capture whose reader woke too late to be sure of a cut says so. The
// capture runs on this thread; the port's hold point plays the line and, where asked, the stalled
// host.
#include <gtest/gtest.h>

#include <utility>

#include "capture/comlib.h"
#include "platform/posix/serial_port_posix.h"
#include "support/capture_fixture.h"
#include "support/pty_pair.h"
#include "support/stalled_reader.h"

namespace {

class TimingError : public ::testing::Test {
  protected:
    void SetUp() override {
        SetDefaultSettings(mv, dir.Path(), pty.SlavePath());
        mv.Running = true;
    }
    // A capture of the frame 81 arriving as the first read waits; with `stall`, the reader is
    // then held past the gap while F1 waits, and F1 is a second frame. Stop comes with the last.
    void Capture(bool stall) {
        auto stallOnce =
            StallOnceWhileBytesWait(pty, {0xF1}, std::chrono::milliseconds(mv.ReadTimeout));
        const int frames = stall ? 2 : 1;
        int framesTaken = 0;
        bool lineStarted = false;
        platform::PosixPortSeams seams;
        seams.beforeWait = [&](std::uint32_t bytesTaken) {
            if (!std::exchange(lineStarted, true)) pty.WriteByte(0x81);
            if (bytesTaken == 0) return;
            if (++framesTaken == frames) mv.Running = false;
            if (stall) stallOnce(bytesTaken);
        };
        COMLib capture(platform::MakePosixSerialPort(std::move(seams)));
        capture.Shared = &mv;
        capture.Execute();
        lateWakeUps = capture.LateWakeUps;
    }
    std::vector<std::string> Expected(std::vector<std::string> frames) const {
        frames.insert(frames.begin(),
                      "Open " + pty.SlavePath() + " Baudrate=10400b/s RTO=10ms DTR=ON RTS=OFF");
        frames.push_back("Close " + pty.SlavePath());
        return frames;
    }

    PtyPair pty;
    TempDir dir;
    TMV mv;
    std::uint32_t lateWakeUps = 0;
};

}  // namespace

TEST_F(TimingError, AReaderWokenPastTheGapWhileBytesWaitRaisesTheFlag) {
    Capture(true);
    EXPECT_EQ(LogTextsIn(dir), Expected({"81 ", "F1 "})) << "the log is as ever";
    EXPECT_EQ(lateWakeUps, 1u);
    EXPECT_EQ(mv.TimingError.load(), 1) << "the flag outlasts the capture";
    EXPECT_EQ(mv.ErrorCode.load(), 0u);
}

TEST_F(TimingError, ACleanCaptureClearsTheFlagAndRaisesNone) {
    mv.TimingError = 1;  // left by the capture before
    Capture(false);
    EXPECT_EQ(LogTextsIn(dir), Expected({"81 "}));
    EXPECT_EQ(lateWakeUps, 0u);
    EXPECT_EQ(mv.TimingError.load(), 0);
}
