#include "tools/kline/iso9141_session.h"

#include <algorithm>
#include <array>

#include "tools/kline/checksum.h"
#include "tools/kline/kwp2000_frame.h"

namespace kline {
namespace {

constexpr Nanos kIdleBeforeInit = Millis(300);
constexpr std::uint8_t kInitAddress = 0x33;
constexpr std::uint8_t kSync = 0x55;
constexpr std::uint8_t kKeyByte = 0x08;
constexpr std::uint8_t kShowCurrentData = 0x01;
constexpr Nanos kW1 = Millis(60);  // address to sync, 20 to 300 ms
constexpr Nanos kMinW2 = Millis(5);

struct Pid {
    std::uint8_t id;
    std::size_t dataBytes;
};
constexpr std::array<Pid, 4> kPids = {{{0x00, 4}, {0x0C, 2}, {0x0D, 1}, {0x05, 1}}};

std::vector<std::uint8_t> WithChecksum(std::vector<std::uint8_t> bytes) {
    bytes.push_back(Checksum8(bytes));
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> Iso9141Request(std::uint8_t pid) {
    return WithChecksum({0x68, 0x6A, kTesterAddress, kShowCurrentData, pid});
}

std::vector<std::uint8_t> Iso9141Response(std::uint8_t pid, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> bytes = {0x48, 0x6B, kEcuAddress, kShowCurrentData | 0x40, pid};
    bytes.insert(bytes.end(), data.begin(), data.end());
    return WithChecksum(std::move(bytes));
}

std::optional<TimedFrame> Iso9141Session::Next() {
    const Nanos p1 = Millis(timing_.p1), p2 = Millis(timing_.p2);
    switch (step_) {
        case 0: {
            // The address goes out at 5 baud: the receiver has it after ten 200 ms bit times.
            TimedFrame address = PlaceMessage({kInitAddress}, kIdleBeforeInit, ByteTime(5), 0);
            lineFreeAt_ = address.End();
            ++step_;
            return address;
        }
        case 1: {
            TimedFrame sync = Send(kW1, {kSync}, 0);
            sync.bytes.insert(sync.bytes.end(), {kKeyByte, kKeyByte});
            sync.at.push_back(sync.End() + std::max(p1, kMinW2) + byteTime_);
            sync.at.push_back(sync.End() + p1 + byteTime_);
            lineFreeAt_ = sync.End();
            return sync;
        }
        case 2:
            return Send(p2, {static_cast<std::uint8_t>(~kKeyByte)}, 0);
        case 3:
            return Send(p2, {static_cast<std::uint8_t>(~kInitAddress)}, 0);
    }
    const Pid& pid = kPids[(step_ - 4) / 2 % kPids.size()];
    if (step_ % 2 == 0) return Send(Millis(timing_.p3), Iso9141Request(pid.id), Millis(timing_.p4));
    std::vector<std::uint8_t> data;
    for (std::size_t i = 0; i < pid.dataBytes; ++i) data.push_back(static_cast<std::uint8_t>(step_ * 11 + i * 29));
    return Send(p2, Iso9141Response(pid.id, data), p1);
}

}  // namespace kline
