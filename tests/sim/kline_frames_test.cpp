// The frames the simulator builds: headers, lengths, checksums and the timing of each scenario.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "tools/sim/ds2_session.h"
#include "tools/sim/honda_session.h"
#include "tools/sim/iso9141_session.h"
#include "tools/sim/kw1281_session.h"
#include "tools/sim/kwp2000_session.h"
#include "tools/sim/session_timing.h"
#include "tools/sim/threshold_pattern.h"

using namespace sim;

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint8_t SumOfAllButLast(const Bytes& frame) {
    return static_cast<std::uint8_t>(std::accumulate(frame.begin(), frame.end() - 1, 0u));
}

struct Kwp2000Header {
    std::uint8_t target, source;
    std::size_t payloadSize;
    bool lengthByte;
    Bytes payload;
};

// Decodes an ISO 14230 frame from first principles and checks its length and checksum, so the
// simulator is not checked against the decoder it feeds.
Kwp2000Header DecodeKwp2000(const Bytes& frame) {
    Kwp2000Header h{};
    EXPECT_GE(frame.size(), 5u);
    if (frame.size() < 5) return h;
    EXPECT_EQ(frame[0] & 0xC0, 0x80) << "physical addressing";
    h.target = frame[1];
    h.source = frame[2];
    h.lengthByte = (frame[0] & 0x3F) == 0;
    h.payloadSize = h.lengthByte ? frame[3] : frame[0] & 0x3F;
    const std::size_t headerSize = h.lengthByte ? 4 : 3;
    EXPECT_EQ(frame.size(), headerSize + h.payloadSize + 1) << "length agrees with the header";
    EXPECT_EQ(frame.back(), SumOfAllButLast(frame)) << "checksum";
    if (frame.size() == headerSize + h.payloadSize + 1)
        h.payload.assign(frame.begin() + static_cast<long>(headerSize), frame.end() - 1);
    return h;
}

std::vector<TimedFrame> Take(FrameSource& source, std::size_t count) {
    std::vector<TimedFrame> frames;
    for (std::size_t i = 0; i < count; ++i) {
        auto frame = source.Next();
        if (!frame) break;
        frames.push_back(std::move(*frame));
    }
    return frames;
}

// Quiet line between two bytes that arrive at `earlier` and `later`, in ms.
double IdleMs(Nanos earlier, Nanos later, std::uint32_t baud) {
    return static_cast<double>(later - earlier - ByteTime(baud)) / kNanosPerMilli;
}

}  // namespace

TEST(SessionTiming, Iso14230WindowsAcceptTheirEdgesAndRefuseBeyond) {
    struct Case {
        SessionTiming timing;
        bool ok;
    };
    const Case cases[] = {
        {{10400, 0, 25, 55, 5}, true},      {{10400, 20, 50, 5000, 20}, true},
        {{10400, 20.5, 30, 100, 5}, false}, {{10400, 1, 24.9, 100, 5}, false},
        {{10400, 1, 51, 100, 5}, false},    {{10400, 1, 30, 54, 5}, false},
        {{10400, 1, 30, 100, 4.9}, false},  {{10400, 1, 30, 100, 21}, false},
        {{0, 1, 30, 100, 5}, false},
    };
    for (const Case& c : cases) {
        const std::string wrong = CheckIso14230Windows(c.timing);
        EXPECT_EQ(wrong.empty(), c.ok) << c.timing.p1 << ' ' << c.timing.p2 << ' ' << c.timing.p3
                                       << ' ' << c.timing.p4 << ": " << wrong;
    }
}

TEST(Kwp2000Session, FastInitStartCommunicationThenValidExchangesInsideTheWindows) {
    const SessionTiming timing{9600, 3, 40, 70, 8};
    Kwp2000Session session(timing);
    const auto frames = Take(session, 40);
    ASSERT_EQ(frames.size(), 40u);

    EXPECT_EQ(frames[0].bytes, Bytes{0x00}) << "the wake-up pulse";
    EXPECT_EQ(frames[1].bytes, (Bytes{0x81, 0x10, 0xF1, 0x81, 0x03}));
    // 25 ms low and 25 ms high before the request's first start bit.
    EXPECT_EQ(frames[1].at[0] - ByteTime(timing.baud) - (frames[0].at[0] - ByteTime(timing.baud)),
              Millis(50));

    for (std::size_t i = 1; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        const bool request = i % 2 == 1;
        const Kwp2000Header h = DecodeKwp2000(frames[i].bytes);
        EXPECT_EQ(h.target, request ? kEcuAddress : kTesterAddress);
        EXPECT_EQ(h.source, request ? kTesterAddress : kEcuAddress);
        if (!request) {
            ASSERT_FALSE(h.payload.empty());
            EXPECT_EQ(h.payload[0], DecodeKwp2000(frames[i - 1].bytes).payload[0] | 0x40)
                << "a positive response to the request before it";
        }
        const double interByte = request ? timing.p4 : timing.p1;
        for (std::size_t b = 1; b < frames[i].at.size(); ++b)
            EXPECT_DOUBLE_EQ(IdleMs(frames[i].at[b - 1], frames[i].at[b], timing.baud), interByte);
        if (i >= 2) {
            const double pause = request ? timing.p3 : timing.p2;
            EXPECT_DOUBLE_EQ(IdleMs(frames[i - 1].End(), frames[i].at[0], timing.baud), pause);
        }
    }
    bool longAnswer = false;
    for (std::size_t i = 1; i < frames.size(); ++i)
        longAnswer = longAnswer || DecodeKwp2000(frames[i].bytes).lengthByte;
    EXPECT_TRUE(longAnswer) << "the loop also sends a frame with the separate length byte";
}

TEST(Iso9141Session, FiveBaudInitThenRequestsAndAnswersWithChecksums) {
    const SessionTiming timing{10400, 2, 30, 60, 6};
    Iso9141Session session(timing);
    const auto frames = Take(session, 14);
    ASSERT_EQ(frames.size(), 14u);

    EXPECT_EQ(frames[0].bytes, Bytes{0x33});
    EXPECT_EQ(frames[0].at[0], Millis(300) + Millis(2000)) << "ten bits at 5 baud after the idle";
    EXPECT_EQ(frames[1].bytes, (Bytes{0x55, 0x08, 0x08}));
    EXPECT_EQ(frames[2].bytes, Bytes{0xF7}) << "the tester inverts the second key byte";
    EXPECT_EQ(frames[3].bytes, Bytes{0xCC}) << "the ECU inverts the address";
    for (std::size_t i = 4; i < frames.size(); i += 2) {
        SCOPED_TRACE(i);
        const Bytes& request = frames[i].bytes;
        const Bytes& answer = frames[i + 1].bytes;
        ASSERT_EQ(request.size(), 6u);
        EXPECT_EQ(Bytes(request.begin(), request.begin() + 4), (Bytes{0x68, 0x6A, 0xF1, 0x01}));
        EXPECT_EQ(request.back(), SumOfAllButLast(request));
        ASSERT_GE(answer.size(), 7u);
        EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 2), (Bytes{0x48, 0x6B}));
        EXPECT_EQ(answer[3], 0x41);
        EXPECT_EQ(answer[4], request[4]) << "the answer names the requested PID";
        EXPECT_EQ(answer.back(), SumOfAllButLast(answer));
        EXPECT_DOUBLE_EQ(IdleMs(frames[i].End(), frames[i + 1].at[0], timing.baud), timing.p2);
    }
    EXPECT_EQ(Iso9141Request(0x00), (Bytes{0x68, 0x6A, 0xF1, 0x01, 0x00, 0xC4}));
}

TEST(Kw1281Session, FiveBaudAddressAsAUartReadsItThenBlocksAnsweredByComplements) {
    const SessionTiming timing{10400, 1, 30, 100, 5};
    Kw1281Session session(timing);
    const auto frames = Take(session, 30);
    ASSERT_EQ(frames.size(), 30u);
    const Nanos byte = ByteTime(timing.baud);

    // Address 01 LSB first: start bit low, 1, then six 0 data bits and the odd parity bit 0.
    // The receiver reads a 00 as each low stretch begins: at bit 0 and at bit 2, 400 ms later.
    EXPECT_EQ(frames[0].bytes, (Bytes{0x00, 0x00}));
    EXPECT_EQ(frames[0].at[0], Millis(300) + byte);
    EXPECT_EQ(frames[0].at[1] - frames[0].at[0], Millis(400));
    EXPECT_EQ(frames[1].bytes, (Bytes{0x55, 0x01, 0x8A}));
    EXPECT_EQ(frames[1].at[0] - byte, Millis(300 + 2000 + 60)) << "W1 after the stop bit";
    EXPECT_EQ(frames[2].bytes, Bytes{0x75});

    std::uint8_t counter = 0;
    for (std::size_t i = 3; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        const Bytes& wire = frames[i].bytes;
        // Each byte but the last (03) followed by its complement, 1 ms after it.
        ASSERT_EQ(wire.size() % 2, 1u);
        for (std::size_t b = 0; b + 1 < wire.size(); b += 2)
            EXPECT_EQ(wire[b + 1], static_cast<std::uint8_t>(~wire[b]));
        for (std::size_t b = 1; b < wire.size(); ++b)
            EXPECT_DOUBLE_EQ(IdleMs(frames[i].at[b - 1], frames[i].at[b], timing.baud), 1);
        EXPECT_EQ(wire.back(), 0x03);
        EXPECT_EQ(wire[0], (wire.size() - 1) / 2) << "the length counts the bytes after it";
        EXPECT_EQ(wire[2], ++counter) << "every block counts on, from either side";
        EXPECT_EQ(frames[i].sender, i % 2 == 1 ? Party::Ecu : Party::Tester)
            << "the module sends first, then the sides take turns";
        const double pause = frames[i].sender == Party::Ecu ? timing.p2 : timing.p3;
        EXPECT_DOUBLE_EQ(IdleMs(frames[i - 1].End(), frames[i].at[0], timing.baud), pause);
    }
    // Identification, each acknowledged, the module's ACK, then the tester's round.
    std::vector<std::uint8_t> titles;
    for (std::size_t i = 3; i < 23; ++i) titles.push_back(frames[i].bytes[4]);
    EXPECT_EQ(titles, (Bytes{0xF6, 0x09, 0xF6, 0x09, 0xF6, 0x09, 0x09, 0x09, 0x09, 0x07,
                             0xFC, 0x09, 0x09, 0x29, 0xE7, 0x29, 0xE7, 0x09, 0x09, 0x07}));
}

TEST(Ds2AndHondaSessions, MessagesCountTheirBytesAndCarryTheirChecksums) {
    const SessionTiming timing{9600, 1, 30, 100, 5};
    Ds2Session ds2(timing);
    for (const TimedFrame& frame : Take(ds2, 10)) {
        const Bytes& m = frame.bytes;
        ASSERT_GE(m.size(), 4u);
        EXPECT_EQ(m[1], m.size());
        std::uint8_t x = 0;
        for (std::size_t i = 0; i + 1 < m.size(); ++i) x ^= m[i];
        EXPECT_EQ(m.back(), x);
        EXPECT_EQ(frame.sender == Party::Ecu, m[2] == 0xA0 || m[2] == 0xA1)
            << "answers carry their status first";
    }
    HondaSession honda(SessionTiming{});
    const auto frames = Take(honda, 11);
    EXPECT_EQ(frames[0].bytes, Bytes{0x00});
    EXPECT_EQ(frames[1].bytes, (Bytes{0xFE, 0x04, 0x72, 0x8C}));
    EXPECT_EQ(frames[1].at[0] - frames[0].at[0], Millis(70 + 120)) << "low, then high";
    for (std::size_t i = 1; i < frames.size(); ++i) {
        const Bytes& m = frames[i].bytes;
        EXPECT_EQ(m[1], m.size());
        EXPECT_EQ(static_cast<std::uint8_t>(std::accumulate(m.begin(), m.end(), 0u)), 0)
            << "the checksum makes the sum 00";
        EXPECT_EQ(frames[i].sender, m[0] == 0x72 || m[0] == 0xFE ? Party::Tester : Party::Ecu);
    }
}

TEST(ThresholdPattern, EachBlockPausesJustInsideAndGapsJustOutsideTheGap) {
    const std::vector<Nanos> margins = {Millis(5), Millis(0.5)};
    ThresholdPattern pattern(Millis(10), margins, 3, 4);
    const auto frames = Take(pattern, 100);
    ASSERT_EQ(frames.size(), 6u) << "three frames for each of two margins, then the end";
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        const Nanos margin = margins[i / 3];
        ASSERT_EQ(frames[i].bytes.size(), 4u);
        EXPECT_EQ(frames[i].bytes[0], 0xA0 + i / 3);
        for (std::size_t b = 1; b < 4; ++b)
            EXPECT_EQ(frames[i].at[b] - frames[i].at[b - 1], Millis(10) - margin);
        if (i + 1 < frames.size()) {
            EXPECT_EQ(frames[i + 1].at[0] - frames[i].End(), Millis(10) + margin);
        }
        if (i > 0) {
            EXPECT_NE(frames[i].bytes, frames[i - 1].bytes);
        }
    }
    EXPECT_THROW(ThresholdPattern(Millis(10), {Millis(10)}, 1, 3), std::invalid_argument);
    EXPECT_THROW(ThresholdPattern(Millis(10), {Millis(1)}, 1, 1), std::invalid_argument);
    EXPECT_THROW(ThresholdPattern(Millis(10), {Millis(1)}, 0, 2), std::invalid_argument);
}
