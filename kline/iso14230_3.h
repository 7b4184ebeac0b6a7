#pragma once
// ISO 14230-3 (KWP2000 application layer): the services and the negative response codes.
#include <cstdint>
#include <span>
#include <string_view>

#include "kline/named_code.h"

namespace kline::iso14230_3 {

// Service identifiers the rest of the program names in code.
enum Service : std::uint8_t {
    kStartDiagnosticSession = 0x10,
    kReadDiagnosticTroubleCodesByStatus = 0x18,
    kReadEcuIdentification = 0x1A,
    kReadDataByLocalIdentifier = 0x21,
    kReadDataByCommonIdentifier = 0x22,
    kReadMemoryByAddress = 0x23,
    kSecurityAccess = 0x27,
    kWriteDataByCommonIdentifier = 0x2E,
    kInputOutputControlByLocalIdentifier = 0x30,
    kStartRoutineByLocalIdentifier = 0x31,
    kStopRoutineByLocalIdentifier = 0x32,
    kRequestRoutineResultsByLocalIdentifier = 0x33,
    kWriteDataByLocalIdentifier = 0x3B,
    kTesterPresent = 0x3E,
    kStartCommunication = 0x81,
    kStopCommunication = 0x82,
};

// A positive response carries the request's identifier plus 40 hex; a negative one is 7F, the
// request's identifier and a response code.
inline constexpr std::uint8_t kPositiveResponseBit = 0x40;
inline constexpr std::uint8_t kNegativeResponse = 0x7F;
inline constexpr std::uint8_t kResponsePending = 0x78;  // requestCorrectlyReceived-ResponsePending

// After a ResponsePending the tester waits up to P2* for the final answer.
inline constexpr double kP2ExtendedMaxMs = 5000;

// Request identifiers lie in 10..3F and 80..BF; their responses in 50..7F and C0..FF.
constexpr bool IsRequestId(std::uint8_t sid) {
    return (sid & kPositiveResponseBit) == 0;
}

// Sorted by identifier: the requests.
std::span<const NamedCode> Services();
// Sorted by code.
std::span<const NamedCode> ResponseCodes();

std::string_view ServiceName(std::uint8_t requestId);  // empty when not a known request
std::string_view ResponseCodeName(std::uint8_t code);  // empty when unknown

}  // namespace kline::iso14230_3
