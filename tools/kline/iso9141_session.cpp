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

Iso9141Session::Iso9141Session(const SessionTiming& timing)
    : timing_(timing), byteTime_(ByteTime(timing.baud)) {}

std::optional<TimedFrame> Iso9141Session::Next() {
    const Nanos p1 = Millis(timing_.p1), p2 = Millis(timing_.p2), p4 = Millis(timing_.p4);
    TimedFrame frame;
    switch (step_) {
        case 0: {
            // The address goes out at 5 baud: the receiver has it after ten 200 ms bit times.
            const Nanos fiveBaudByte = ByteTime(5);
            frame = PlaceMessage({kInitAddress}, kIdleBeforeInit, fiveBaudByte, 0);
            break;
        }
        case 1:
            frame = PlaceMessage({kSync}, lineFreeAt_ + kW1, byteTime_, 0);
            frame.bytes.push_back(kKeyByte);
            frame.at.push_back(frame.End() + std::max(p1, kMinW2) + byteTime_);
            frame.bytes.push_back(kKeyByte);
            frame.at.push_back(frame.End() + p1 + byteTime_);
            break;
        case 2:
            frame = PlaceMessage({static_cast<std::uint8_t>(~kKeyByte)}, lineFreeAt_ + p2, byteTime_, 0);
            break;
        case 3:
            frame = PlaceMessage({static_cast<std::uint8_t>(~kInitAddress)}, lineFreeAt_ + p2, byteTime_, 0);
            break;
        default: {
            const Pid& pid = kPids[(step_ - 4) / 2 % kPids.size()];
            if (step_ % 2 == 0) {
                frame = PlaceMessage(Iso9141Request(pid.id), lineFreeAt_ + Millis(timing_.p3), byteTime_, p4);
            } else {
                std::vector<std::uint8_t> data;
                for (std::size_t i = 0; i < pid.dataBytes; ++i)
                    data.push_back(static_cast<std::uint8_t>(step_ * 11 + i * 29));
                frame = PlaceMessage(Iso9141Response(pid.id, data), lineFreeAt_ + p2, byteTime_, p1);
            }
        }
    }
    lineFreeAt_ = frame.End();
    ++step_;
    return frame;
}

}  // namespace kline
