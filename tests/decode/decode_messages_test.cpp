// Messages built by hand from the standards' layouts, written as capture log lines (cut as a gap
// would cut them, or not), and what the decoder makes of them.
#include <gtest/gtest.h>

#include "decode_fixture.h"

using decode::Direction;
using decode::MessageKind;

namespace {

using Bytes = std::vector<std::uint8_t>;

using Line = LogLine;
using Expected = ExpectedMessage;
using Case = MessageCase;

const Bytes kTesterPresent = WithChecksum({0x82, 0x10, 0xF1, 0x3E, 0x01});
const Bytes kTesterPresentAnswer = WithChecksum({0x82, 0xF1, 0x10, 0x7E, 0x01});
const Bytes kObdSpeedRequest = WithChecksum({0x68, 0x6A, 0xF1, 0x01, 0x0D});
const Bytes kObdSpeedAnswer = WithChecksum({0x48, 0x6B, 0x10, 0x41, 0x0D, 0x32});
const Bytes kLongAnswer = [] {
    Bytes data = {0x5A, 0x80};
    for (int i = 0; i < 70; ++i) data.push_back(static_cast<std::uint8_t>('A' + i % 26));
    Bytes message = {0x80, 0xF1, 0x10, static_cast<std::uint8_t>(data.size())};
    return WithChecksum(Concat(message, data));
}();

constexpr auto T = Direction::TesterToEcu;
constexpr auto E = Direction::EcuToTester;
constexpr auto U = Direction::Unknown;

}  // namespace

TEST(DecodeMessages, EachLayoutFromTheStandards) {
    const Bytes badChecksum = [] {
        Bytes m = kTesterPresent;
        m.back() ^= 0x55;
        return m;
    }();
    const Case cases[] = {
        {"ISO 14230 physical, length in the format byte",
         {{100, kTesterPresent}},
         {{MessageKind::Iso14230, kTesterPresent, "TesterPresent", T}}},
        {"ISO 14230 functional, OBD mode 01 inside",
         {{100, WithChecksum({0xC2, 0x33, 0xF1, 0x01, 0x0C})}},
         {{MessageKind::Iso14230, WithChecksum({0xC2, 0x33, 0xF1, 0x01, 0x0C}), "ShowCurrentData",
           T, true, "PID 0C engine speed"}}},
        {"OBD mode 02: the freeze frame's number is not data",
         {{100, WithChecksum({0x48, 0x6B, 0x10, 0x42, 0x0C, 0x00, 0x1A, 0xF8})}},
         {{MessageKind::Iso9141, WithChecksum({0x48, 0x6B, 0x10, 0x42, 0x0C, 0x00, 0x1A, 0xF8}),
           "ShowFreezeFrameData positive response", E, true, "engine speed = 1726 rpm"}}},
        {"ISO 14230 without addresses: direction from the service",
         {{100, WithChecksum({0x02, 0x1A, 0x80})}, {200, WithChecksum({0x03, 0x5A, 0x80, 0x41})}},
         {{MessageKind::Iso14230, WithChecksum({0x02, 0x1A, 0x80}), "ReadECUIdentification", T,
           true, "option 80"},
          {MessageKind::Iso14230, WithChecksum({0x03, 0x5A, 0x80, 0x41}),
           "ReadECUIdentification positive response", E}}},
        {"ISO 14230 with the separate length byte",
         {{100, kLongAnswer}},
         {{MessageKind::Iso14230, kLongAnswer, "ReadECUIdentification positive response", E, true,
           "\"ABCDEFGHIJ"}}},
        {"StartCommunication answer with its key bytes",
         {{100, WithChecksum({0x83, 0xF1, 0x10, 0xC1, 0xEF, 0x8F})}},
         {{MessageKind::Iso14230, WithChecksum({0x83, 0xF1, 0x10, 0xC1, 0xEF, 0x8F}),
           "StartCommunication positive response", E, true, "key bytes EF 8F, keyword 2031"}}},
        {"a bad checksum",
         {{100, badChecksum}},
         {{MessageKind::Iso14230, badChecksum, "TesterPresent", T, false}}},
        {"negative response: security access denied",
         {{100, WithChecksum({0x83, 0xF1, 0x10, 0x7F, 0x27, 0x33})}},
         {{MessageKind::Iso14230, WithChecksum({0x83, 0xF1, 0x10, 0x7F, 0x27, 0x33}),
           "negativeResponse", E, true, "SecurityAccess (27): securityAccessDenied (33)"}}},
        {"response pending, then the answer",
         {{100, WithChecksum({0x83, 0xF1, 0x10, 0x7F, 0x21, 0x78})},
          {900, WithChecksum({0x82, 0xF1, 0x10, 0x61, 0x01})}},
         {{MessageKind::Iso14230, WithChecksum({0x83, 0xF1, 0x10, 0x7F, 0x21, 0x78}),
           "negativeResponse", E, true, "requestCorrectlyReceived-ResponsePending (78)"},
          {MessageKind::Iso14230, WithChecksum({0x82, 0xF1, 0x10, 0x61, 0x01}),
           "ReadDataByLocalIdentifier positive response", E}}},
        {"ISO 9141-2 request and answer, merged into one line",
         {{100, Concat(kObdSpeedRequest, kObdSpeedAnswer)}},
         {{MessageKind::Iso9141, kObdSpeedRequest, "ShowCurrentData", T, true,
           "PID 0D vehicle speed", false, true},
          {MessageKind::Iso9141, kObdSpeedAnswer, "ShowCurrentData positive response", E, true,
           "vehicle speed = 50 km/h", false, true}}},
        {"fast init",
         {{300, {0x00}}, {360, WithChecksum({0x81, 0x10, 0xF1, 0x81})}},
         {{MessageKind::FastInit, {0x00}, "fast init wake-up", T},
          {MessageKind::Iso14230, WithChecksum({0x81, 0x10, 0xF1, 0x81}), "StartCommunication",
           T}}},
        {"fast init pulse merged with StartCommunication",
         {{300, WithChecksum({0x00, 0x81, 0x10, 0xF1, 0x81})}},
         {{MessageKind::FastInit, {0x00}, "fast init wake-up", T, true, "", false, true},
          {MessageKind::Iso14230, WithChecksum({0x81, 0x10, 0xF1, 0x81}), "StartCommunication", T,
           true, "", false, true}}},
        {"5-baud init",
         {{2300, {0x33}}, {2400, {0x55, 0x08, 0x08}}, {2450, {0xF7}}, {2500, {0xCC}}},
         {{MessageKind::FiveBaudAddress, {0x33}, "5-baud init address", T},
          {MessageKind::FiveBaudSync,
           {0x55, 0x08, 0x08},
           "5-baud sync and key bytes",
           E,
           true,
           "ISO 9141-2"},
          {MessageKind::FiveBaudInvertedKey, {0xF7}, "5-baud inverted key byte", T},
          {MessageKind::FiveBaudInvertedAddress, {0xCC}, "5-baud inverted address", E}}},
        {"two messages in one line, the gap too long",
         {{100, Concat(kTesterPresent, kTesterPresentAnswer)}},
         {{MessageKind::Iso14230, kTesterPresent, "TesterPresent", T, true, "", false, true},
          {MessageKind::Iso14230, kTesterPresentAnswer, "TesterPresent positive response", E, true,
           "", false, true}}},
        {"one message over three lines, the gap too short",
         {{100, {0x82}}, {112, {0x10, 0xF1}}, {124, {0x3E, 0x01, kTesterPresent.back()}}},
         {{MessageKind::Iso14230, kTesterPresent, "TesterPresent", T, true, "", true, false}}},
        {"bytes that fit nothing stay raw; the message after them is found",
         {{100, Concat({0xFF}, kTesterPresent)}},
         {{MessageKind::Raw, {0xFF}, "raw bytes", U, true, "", false, true},
          {MessageKind::Iso14230, kTesterPresent, "TesterPresent", T, true, "", false, true}}},
        {"a message cut short, then the next one",
         {{100, {0x83, 0xF1, 0x10}}, {200, kTesterPresent}},
         {{MessageKind::Raw, {0x83, 0xF1, 0x10}, "raw bytes", U, true, "promised more bytes"},
          {MessageKind::Iso14230, kTesterPresent, "TesterPresent", T}}},
        {"a message never finished at the end of the log",
         {{100, kTesterPresent}, {200, {0xFF, 0x01}}},
         {{MessageKind::Iso14230, kTesterPresent, "TesterPresent", T},
          {MessageKind::Raw, {0xFF, 0x01}, "raw bytes", U, true, "promised more bytes"}}},
    };
    for (const Case& c : cases) ExpectDecodedAs(c);
}

TEST(DecodeMessages, AddressesAndTheSessionTimesFromTheLineStamps) {
    // 10400 bit/s: a byte takes 0.9615 ms. A line is stamped 10 ms (the read timeout) after its
    // last byte. Request 6 bytes stamped at 100, answer 6 bytes stamped at 140.
    std::string log(kOpenLine);
    log += FrameLine(100, kTesterPresent) + FrameLine(140, kTesterPresentAnswer) +
           FrameLine(300, kTesterPresent);
    const Decoded d = DecodeLog(log);
    ASSERT_EQ(d.messages.size(), 3u);
    const double byteMs = 10.0 / 10.4;
    EXPECT_EQ(d.messages[0].source, 0xF1);
    EXPECT_EQ(d.messages[0].target, 0x10);
    EXPECT_NEAR(d.messages[0].endMs, 90, 1e-9);
    EXPECT_NEAR(d.messages[0].startMs, 90 - 6 * byteMs, 1e-9);
    EXPECT_NEAR(d.messages[1].responseTimeMs, 130 - 6 * byteMs - 90, 1e-9)
        << "P2: request end to answer start";
    EXPECT_FALSE(d.messages[1].outsideWindow);
    EXPECT_NEAR(d.messages[2].pauseBeforeMs, 290 - 6 * byteMs - 130, 1e-9)
        << "P3: answer end to the next request";
    EXPECT_EQ(d.messages[2].lineNumber, 4u);
}

TEST(DecodeMessages, TimesOutsideTheWindowsAndAfterResponsePending) {
    std::string log(kOpenLine);
    const Bytes pending = WithChecksum({0x83, 0xF1, 0x10, 0x7F, 0x3E, 0x78});
    // An answer 80 ms late, a pending after 30 ms and the answer 2 s later (inside P2*), then a
    // request only 20 ms after that answer.
    log += FrameLine(100, kTesterPresent) + FrameLine(186, kTesterPresentAnswer) +
           FrameLine(400, kTesterPresent) + FrameLine(436, pending) +
           FrameLine(2436, kTesterPresentAnswer) + FrameLine(2462, kTesterPresent);
    const Decoded d = DecodeLog(log);
    ASSERT_EQ(d.messages.size(), 6u);
    EXPECT_TRUE(d.messages[1].outsideWindow) << d.messages[1].responseTimeMs;
    EXPECT_FALSE(d.messages[3].outsideWindow);
    EXPECT_FALSE(d.messages[4].outsideWindow) << "P2* allows " << d.messages[4].responseTimeMs;
    EXPECT_GT(d.messages[4].responseTimeMs, 1990);
    EXPECT_TRUE(d.messages[5].outsideWindow) << d.messages[5].pauseBeforeMs;
    EXPECT_NE(d.summary.find("outside their window: 2"), std::string::npos) << d.summary;
    EXPECT_NE(d.summary.find("requestCorrectlyReceived-ResponsePending"), std::string::npos)
        << d.summary;
    EXPECT_NE(d.summary.find("requests without an answer: 1"), std::string::npos) << d.summary;
}

TEST(DecodeMessages, BadLinesAreNamedAndSkippedTheRestDecodes) {
    std::string log(kOpenLine);
    log += FrameLine(100, kTesterPresent) + "0000000140: 82 F1 1\r\n" + "some stray edit\r\n" +
           FrameLine(300, kTesterPresent) + "0000000400: 82 F1";  // cut by a crash
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, SIZE_MAX}) {
        SCOPED_TRACE(piece);
        const Decoded d = DecodeLog(log, piece);
        EXPECT_FALSE(d.notACaptureLog);
        ASSERT_EQ(d.badLines.size(), 3u);
        EXPECT_TRUE(d.badLines[0].starts_with("3: ")) << d.badLines[0];
        EXPECT_TRUE(d.badLines[1].starts_with("4: ")) << d.badLines[1];
        EXPECT_TRUE(d.badLines[2].starts_with("6: ")) << d.badLines[2];
        ASSERT_EQ(d.messages.size(), 2u);
        EXPECT_EQ(d.messages[1].lineNumber, 5u);
        EXPECT_NE(d.summary.find("bad log lines skipped: 3"), std::string::npos);
    }
    EXPECT_TRUE(DecodeLog("\x89PNG\r\n\x1A\n").notACaptureLog);
    EXPECT_TRUE(DecodeLog("offset,direction\r\n" + FrameLine(100, kTesterPresent)).notACaptureLog);
}
