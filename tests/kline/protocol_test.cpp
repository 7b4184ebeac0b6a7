// What kline/ knows of the standards: ISO 14230 message layouts, key bytes, the names of services
// and response codes, SAE J1979 values and trouble codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "kline/iso14230_2.h"
#include "kline/iso14230_3.h"
#include "kline/sae_j1979.h"

namespace k14 = kline::iso14230_2;
namespace {
using Bytes = std::vector<std::uint8_t>;
}

TEST(Iso14230Layout, BuildAndReadEveryLengthForm) {
    struct Case {
        std::size_t dataLength;
        k14::LengthByte length;
        std::size_t headerLength;
    };
    const Case cases[] = {
        {1, k14::LengthByte::WhenNeeded, 3},  {63, k14::LengthByte::WhenNeeded, 3},
        {64, k14::LengthByte::WhenNeeded, 4}, {255, k14::LengthByte::WhenNeeded, 4},
        {1, k14::LengthByte::Always, 4},      {40, k14::LengthByte::Always, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataLength);
        Bytes data(c.dataLength);
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t>(0xF0 + i * 3);
        const Bytes message = k14::BuildMessage(0x10, 0xF1, data, c.length);
        ASSERT_EQ(message.size(), c.headerLength + c.dataLength + 1);
        k14::Layout layout{};
        ASSERT_EQ(k14::ReadHeader(message, layout), k14::HeaderState::Complete);
        EXPECT_EQ(layout.mode, k14::AddressMode::Physical);
        EXPECT_EQ(layout.target, 0x10);
        EXPECT_EQ(layout.source, 0xF1);
        EXPECT_EQ(layout.headerLength, c.headerLength);
        EXPECT_EQ(layout.dataLength, c.dataLength);
        EXPECT_EQ(Bytes(message.begin() + static_cast<long>(c.headerLength), message.end() - 1),
                  data);
        unsigned sum = 0;
        for (std::size_t i = 0; i + 1 < message.size(); ++i) sum += message[i];
        EXPECT_EQ(message.back(), static_cast<std::uint8_t>(sum));
    }
    EXPECT_EQ(k14::BuildMessage(0x10, 0xF1, Bytes{0x81}), (Bytes{0x81, 0x10, 0xF1, 0x81, 0x03}));
    EXPECT_THROW(k14::BuildMessage(0x10, 0xF1, Bytes{}), std::invalid_argument);
    EXPECT_THROW(k14::BuildMessage(0x10, 0xF1, Bytes(256, 0)), std::invalid_argument);
}

TEST(Iso14230Layout, HeadersThatAreIncompleteOrNoHeader) {
    struct Case {
        Bytes bytes;
        k14::HeaderState state;
        std::size_t headerLength, dataLength;
    };
    const Case cases[] = {
        {{0x02}, k14::HeaderState::Complete, 1, 2},    // no addresses
        {{0x00}, k14::HeaderState::Incomplete, 0, 0},  // no addresses, length byte to come
        {{0x00, 0x05}, k14::HeaderState::Complete, 2, 5},
        {{0xC1, 0x33}, k14::HeaderState::Incomplete, 0, 0},           // functional, source to come
        {{0xC0, 0x33, 0xF1, 0x00}, k14::HeaderState::Invalid, 0, 0},  // a length byte of 0
        {{0x68, 0x6A, 0xF1}, k14::HeaderState::Invalid, 0, 0},        // exception mode: no length
        {{}, k14::HeaderState::Incomplete, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        k14::Layout layout{};
        ASSERT_EQ(k14::ReadHeader(c.bytes, layout), c.state);
        if (c.state != k14::HeaderState::Complete) continue;
        EXPECT_EQ(layout.headerLength, c.headerLength);
        EXPECT_EQ(layout.dataLength, c.dataLength);
    }
}

TEST(Iso14230KeyBytes, KeywordAndWhatItAllows) {
    EXPECT_EQ(k14::DescribeKeyBytes(0xEF, 0x8F),
              "keyword 2031: length in format byte, length byte, header without addresses, header "
              "with addresses, "
              "normal timing");
    EXPECT_EQ(k14::DescribeKeyBytes(0xD5, 0x8F),
              "keyword 2005: length in format byte, header without addresses, extended timing");
    EXPECT_EQ(k14::DescribeKeyBytes(0x08, 0x08), "") << "ISO 9141-2's";
    EXPECT_EQ(k14::DescribeKeyBytes(0xEF, 0x0F), "");
}

TEST(StandardsTables, NamesFromTheTables) {
    namespace kwp = kline::iso14230_3;
    EXPECT_EQ(kwp::ServiceName(0x81), "StartCommunication");
    EXPECT_EQ(kwp::ServiceName(0x3E), "TesterPresent");
    EXPECT_EQ(kwp::ServiceName(0x18), "ReadDiagnosticTroubleCodesByStatus");
    EXPECT_EQ(kwp::ServiceName(0x7E), "") << "a response, not a request";
    EXPECT_EQ(kwp::ResponseCodeName(0x78), "requestCorrectlyReceived-ResponsePending");
    EXPECT_EQ(kwp::ResponseCodeName(0x35), "invalidKey");
    EXPECT_EQ(kwp::ResponseCodeName(0xC4), "manufacturerSpecific");
    EXPECT_EQ(kwp::ResponseCodeName(0xFF), "");
    EXPECT_EQ(kline::j1979::ModeName(0x09), "RequestVehicleInformation");
    EXPECT_EQ(kline::j1979::ModeName(0x0B), "");
    // Sorted, so the lookups' binary search holds.
    for (const auto table : {kwp::Services(), kwp::ResponseCodes(), kline::j1979::Modes()})
        EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                                   [](auto& a, auto& b) { return a.code < b.code; }));
    const auto pids = kline::j1979::Pids();
    EXPECT_TRUE(
        std::is_sorted(pids.begin(), pids.end(), [](auto& a, auto& b) { return a.id < b.id; }));
}

TEST(SaeJ1979, PidValuesByTheirFormulas) {
    struct Case {
        std::uint8_t pid;
        Bytes data;
        std::string text;
    };
    // Every PID whose value is not its bytes as they stand, with a value that a wrong factor,
    // divisor or offset (or its sign) would change.
    const Case cases[] = {
        {0x04, {0x33}, "calculated engine load = 20 %"},
        {0x05, {0x5A}, "engine coolant temperature = 50 °C"},
        {0x06, {0xA0}, "short term fuel trim bank 1 = 25 %"},
        {0x07, {0x60}, "long term fuel trim bank 1 = -25 %"},
        {0x08, {0xA0}, "short term fuel trim bank 2 = 25 %"},
        {0x09, {0x60}, "long term fuel trim bank 2 = -25 %"},
        {0x0A, {0x64}, "fuel pressure = 300 kPa"},
        {0x0C, {0x1A, 0xF8}, "engine speed = 1726 rpm"},
        {0x0E, {0xA0}, "timing advance = 16 ° before TDC"},
        {0x0F, {0x3C}, "intake air temperature = 20 °C"},
        {0x10, {0x01, 0x2C}, "mass air flow rate = 3 g/s"},
        {0x11, {0x33}, "throttle position = 20 %"},
        {0x2C, {0x80}, "commanded EGR = 50.1961 %"},
        {0x2F, {0xCC}, "fuel tank level = 80 %"},
        {0x42, {0x36, 0xB0}, "control module voltage = 14 V"},
        {0x43, {0x01, 0xFE}, "absolute load = 200 %"},
        {0x45, {0x66}, "relative throttle position = 40 %"},
        {0x46, {0x41}, "ambient air temperature = 25 °C"},
        {0x49, {0x99}, "accelerator pedal position D = 60 %"},
        {0x5C, {0x82}, "engine oil temperature = 90 °C"},
        // Bytes as they stand, a bitmap, raw bytes.
        {0x0D, {0x32}, "vehicle speed = 50 km/h"},
        {0x0B, {0x65}, "intake manifold absolute pressure = 101 kPa"},
        {0x00, {0x98, 0x00, 0x00, 0x01}, "PIDs supported 01-20: 01 04 05 20"},
        {0x03, {0x02, 0x00}, "fuel system status = 02 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto* pid = kline::j1979::FindPid(c.pid);
        ASSERT_NE(pid, nullptr);
        EXPECT_EQ(kline::j1979::DescribeValue(*pid, c.data), c.text);
    }
    // A PID added to the table with a formula of its own needs its row above.
    for (const auto& pid : kline::j1979::Pids()) {
        const bool worked = pid.formula == kline::j1979::Formula::Linear &&
                            (pid.mul != 1 || pid.div != 1 || pid.add != 0);
        EXPECT_TRUE(!worked || std::any_of(std::begin(cases), std::end(cases),
                                           [&](const Case& c) { return c.pid == pid.id; }))
            << "PID " << int(pid.id) << " " << pid.name << " has no row";
    }
    EXPECT_EQ(kline::j1979::FindPid(0xFE), nullptr);
    EXPECT_EQ(kline::j1979::TroubleCode(0x03, 0x01), "P0301");
    EXPECT_EQ(kline::j1979::TroubleCode(0x41, 0x23), "C0123");
    EXPECT_EQ(kline::j1979::TroubleCode(0xD0, 0x0A), "U100A");
}
