// The error line warns when a capture's reader woke too late to be sure of a cut: Start, Stop and
// the refresh on in-memory controls, each capture reading a real pseudo-terminal.
#include <gtest/gtest.h>

#include "form_fixture.h"
#include "platform/posix/serial_port_posix.h"
#include "support/pty_pair.h"
#include "support/read_tally.h"
#include "support/stalled_reader.h"

using namespace std::chrono_literals;

namespace {

class TimingErrorLine : public FormFixture {
  public:
    void SetUp() override {
        FormFixture::SetUp();
        Create();
    }
    // Start pressed with `pty` in the port box and a read timeout of 10 ms; the capture reads
    // through `seams`, and `tally` counts what it read.
    void StartOn(PtyPair& pty, platform::PosixPortSeams seams = {}) {
        tally = std::make_shared<ReadTally>();
        TForm1Services services = Services();
        services.serialPort = [this, seams = std::move(seams)]() mutable {
            return std::make_unique<TalliedPort>(platform::MakePosixSerialPort(std::move(seams)),
                                                 tally);
        };
        form = c->MakeForm(std::move(services));
        c->ComboBox1.text = pty.SlavePath();
        c->SpinEdit1.text = "10";
        form->Run(&TForm1::Button1Click);
        ASSERT_TRUE(pty.WaitUntilConfigured(10s));
    }
    std::string ErrorLine() {
        form->Run(&TForm1::Timer1Timer);
        return c->Label4.caption;
    }
    void StopAndWait() {
        form->Run(&TForm1::Button2Click);
        ASSERT_TRUE(LiveCaptures::WaitUntilNone(10s));
    }

    std::shared_ptr<ReadTally> tally;
};

}  // namespace

TEST_F(TimingErrorLine, ShowsALateWakeUpUntilTheNextCaptureBegins) {
    const std::string warned = "-/ Timing error or No K-line";
    PtyPair stalledLine;
    platform::PosixPortSeams seams;
    seams.beforeWait = StallOnceWhileBytesWait(stalledLine, {0xF1}, 10ms);
    StartOn(stalledLine, std::move(seams));
    stalledLine.WriteByte(0x81);
    ASSERT_TRUE(tally->WaitForBytes(2, 10s));
    EXPECT_EQ(ErrorLine(), warned);
    StopAndWait();
    EXPECT_EQ(ErrorLine(), warned) << "after Stop, so the user sees it";

    PtyPair cleanLine;
    StartOn(cleanLine);
    EXPECT_EQ(ErrorLine(), "-/-") << "cleared as the next capture began";
    const std::uint8_t frame[] = {0x81, 0x10, 0xF1, 0x81, 0x03};
    cleanLine.Write(frame);
    ASSERT_TRUE(tally->WaitForBytes(sizeof frame, 10s));
    StopAndWait();
    EXPECT_EQ(ErrorLine(), "-/-");
}
