#include "tools/kline/kwp2000_session.h"

#include <array>

#include "tools/kline/kwp2000_frame.h"

namespace kline {
namespace {

constexpr Nanos kIdleBeforeInit = Millis(300);
constexpr Nanos kWakeUpPattern = Millis(50);  // 25 ms low, 25 ms high

constexpr std::uint8_t kStartCommunication = 0x81;
constexpr std::uint8_t kPositiveResponse = 0x40;
constexpr std::array<std::uint8_t, 2> kKeyBytes = {0xEF, 0x8F};

// The services the loop cycles through, with the sizes of their answers: short, one that still
// fits the format byte, and one that needs the separate length byte.
struct Service {
    std::array<std::uint8_t, 2> request;
    std::size_t responseData;
};
constexpr std::array<Service, 3> kServices = {{
    {{0x21, 0x01}, 30},   // ReadDataByLocalIdentifier
    {{0x3E, 0x01}, 0},    // TesterPresent
    {{0x1A, 0x80}, 70},   // ReadEcuIdentification
}};

}  // namespace

std::vector<std::uint8_t> Kwp2000Session::Request() const {
    if (step_ == 1) return Kwp2000Frame(kEcuAddress, kTesterAddress, std::array{kStartCommunication});
    const Service& s = kServices[(step_ - 3) / 2 % kServices.size()];
    return Kwp2000Frame(kEcuAddress, kTesterAddress, s.request);
}

std::vector<std::uint8_t> Kwp2000Session::Response() const {
    if (step_ == 2) {
        const std::array<std::uint8_t, 3> payload = {kStartCommunication | kPositiveResponse,
                                                     kKeyBytes[0], kKeyBytes[1]};
        return Kwp2000Frame(kTesterAddress, kEcuAddress, payload);
    }
    const Service& s = kServices[(step_ - 4) / 2 % kServices.size()];
    std::vector<std::uint8_t> payload = {static_cast<std::uint8_t>(s.request[0] | kPositiveResponse),
                                         s.request[1]};
    // Values that change from one answer to the next, as live data does.
    for (std::size_t i = 0; i < s.responseData; ++i)
        payload.push_back(static_cast<std::uint8_t>(step_ * 7 + i * 13));
    return Kwp2000Frame(kTesterAddress, kEcuAddress, payload);
}

std::optional<TimedFrame> Kwp2000Session::Next() {
    if (step_ == 0) {
        // The pulse starts a byte; with the line held low the receiver ends it as a 00. The
        // request follows the whole wake-up pattern.
        TimedFrame pulse = Send(kIdleBeforeInit, {0x00}, 0);
        lineFreeAt_ = kIdleBeforeInit + kWakeUpPattern;
        return pulse;
    }
    if (step_ % 2 == 1) return Send(step_ == 1 ? 0 : Millis(timing_.p3), Request(), Millis(timing_.p4));
    return Send(Millis(timing_.p2), Response(), Millis(timing_.p1));
}

}  // namespace kline
