// Reading a capture log back and replaying it at its offsets.
#include "tools/sim/capture_log_replay.h"

#include <gtest/gtest.h>

using namespace sim;

namespace {
using Bytes = std::vector<std::uint8_t>;
}

TEST(ParseCaptureLog, FrameLinesOnlyAndTheFirstBadLineNamed) {
    const std::string log =
        "0000000000: Open COM1 Baudrate=10400b/s RTO=10ms DTR=ON RTS=OFF\r\n"
        "0000000532: 01 A5 FF \r\n"
        "\r\n"
        "4294967295: 00 \r\n"
        "0000000900: Close COM1\r\n";
    const auto frames = ParseCaptureLog(log);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].offsetMs, 532u);
    EXPECT_EQ(frames[0].bytes, (Bytes{0x01, 0xA5, 0xFF}));
    EXPECT_EQ(frames[1].offsetMs, 4294967295u);
    try {
        ParseCaptureLog(log + "0000000532: 01 a5 \r\n");
        ADD_FAILURE() << "accepted a lower-case frame line";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("line 6"), std::string::npos) << e.what();
    }
}

TEST(LogReplay, LastBytesLandOnTheRecordedOffsetsOthersOneByteTimeApart) {
    const std::uint32_t baud = 10000;  // 1 ms per byte
    LogReplay replay({{1000, {1, 2, 3}}, {1100, {4}}, {1101, {5, 6, 7, 8}}}, baud);
    std::vector<TimedFrame> frames;
    while (auto f = replay.Next()) frames.push_back(*f);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].at, (std::vector<Nanos>{0, Millis(1), Millis(2)}));
    EXPECT_EQ(frames[1].at, (std::vector<Nanos>{Millis(102)}))
        << "100 ms after the first frame's end";
    // Ending 1 ms after the previous frame, four bytes cannot fit before it: they follow it.
    EXPECT_EQ(frames[2].at,
              (std::vector<Nanos>{Millis(103), Millis(104), Millis(105), Millis(106)}));
    EXPECT_EQ(frames[2].bytes, (Bytes{5, 6, 7, 8}));
}
