#include "capture/capture_log.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct TickFixture : ::testing::Test {
    static inline std::uint32_t tick = 0;
    static std::uint32_t FakeTick() { return tick; }
    void SetUp() override {
        LogStartTick.store(0);
        SetTickSource(&FakeTick);
    }
    void TearDown() override {
        SetTickSource(nullptr);
        LogStartTick.store(0);
    }
};

std::string Prefix(std::uint32_t offset) {
    std::string line;
    AppendLogPrefix(line, offset);
    return line;
}

}  // namespace

TEST(BytesToHex, Table) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::int32_t count;
        std::string text;
    };
    const Case cases[] = {
        {{0x01, 0xA5, 0xFF}, 3, "01 A5 FF "},
        {{0x00}, 1, "00 "},
        {{0x0A, 0x0D}, 2, "0A 0D "},        // line breaks in a frame stay hex
        {{0x12, 0x34, 0x56}, 2, "12 34 "},  // only the first `count` bytes
        {{0x12}, 0, "No Data"},
        {{0x12}, -1, "No Data"},
    };
    for (const auto& c : cases) EXPECT_EQ(BytesToHex(c.bytes, c.count), c.text);
}

TEST(BytesToHex, EveryByteValueAndAFullRead) {
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
    const std::string text = BytesToHex(all, 256);
    ASSERT_EQ(text.size(), 768u);
    EXPECT_EQ(text.substr(0, 12), "00 01 02 03 ");
    EXPECT_EQ(text.substr(3 * 0xAB, 3), "AB ");
    EXPECT_EQ(text.substr(765), "FF ");

    std::vector<std::uint8_t> full(4096, 0x5A);
    EXPECT_EQ(BytesToHex(full, 4095).size(), 3u * 4095u);
}

TEST(LogPrefix, TenDigitsThenColonSpace) {
    EXPECT_EQ(Prefix(0), "0000000000: ");
    EXPECT_EQ(Prefix(7), "0000000007: ");
    EXPECT_EQ(Prefix(532), "0000000532: ");
    EXPECT_EQ(Prefix(4294967295u), "4294967295: ");
}

TEST_F(TickFixture, OffsetsRunFromTheFirstLineOfTheRun) {
    struct Step {
        std::uint32_t tick;
        std::uint32_t offset;
    };
    const Step steps[] = {
        {1000, 0},  // the first line takes the origin
        {1007, 7},          {1532, 532},
        {999, 4294967295u},  // one tick before the origin: the largest offset
        {1000, 0},           // 2^32 ms after the origin the offsets start again
        {5000, 4000},        // a later capture continues the same origin
    };
    for (const auto& s : steps) {
        tick = s.tick;
        EXPECT_EQ(LogOffsetAt(ReadTick()), s.offset) << "tick " << s.tick;
    }
    EXPECT_EQ(LogStartTick.load(), 1000u);
}

TEST_F(TickFixture, OffsetsStayRightAcrossAWrapOfTheTick) {
    tick = 4294967290u;
    EXPECT_EQ(LogOffsetAt(ReadTick()), 0u);
    tick = 10;  // the tick wrapped 16 ms later
    EXPECT_EQ(LogOffsetAt(ReadTick()), 16u);
}

TEST_F(TickFixture, TickZeroTakesNoOrigin) {
    tick = 0;
    EXPECT_EQ(LogOffsetAt(ReadTick()), 0u);
    EXPECT_EQ(LogStartTick.load(), 0u);
    tick = 250;
    EXPECT_EQ(LogOffsetAt(ReadTick()), 0u);  // this line takes the origin
    tick = 260;
    EXPECT_EQ(LogOffsetAt(ReadTick()), 10u);
}
