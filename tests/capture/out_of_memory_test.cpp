// Running out of memory ends the capture that needed it, not the program.
#include <gtest/gtest.h>

#include "platform/sys_error.h"
#include "support/capture_fixture.h"
#include "support/fake_serial_port.h"

using namespace std::chrono_literals;

namespace {
class OutOfMemory : public CaptureFixture {};
}  // namespace

TEST_F(OutOfMemory, EndsTheCaptureWithTheSystemsCodeAndKeepsWhatWasCaptured) {
    FakePortScript script;
    script.reads.push_back({{0x01, 0xA5}, 0});
    script.readRunsOutOfMemory = true;
    Start(std::make_unique<FakeSerialPort>(script));
    ASSERT_TRUE(LiveCaptures::WaitUntilNone(10s));
    EXPECT_EQ(mv.ErrorCode.load(), platform::OutOfMemoryError());
    EXPECT_EQ(mv.State.load(), kStateIdle);
    const auto texts = LogTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_TRUE(texts[0].starts_with("Open "));
    EXPECT_EQ(texts[1], "01 A5 ");
    EXPECT_TRUE(texts[2].starts_with("Close "));
}
