#include "decode/length_framer.h"

#include "kline/bmw_ds2.h"
#include "kline/honda.h"

namespace decode {
namespace {

constexpr const char* kNoLayout = "fits no message layout";
constexpr std::size_t kLengthAt = 1;
// The parts of a message the gap cut apart lie within the sender's pause between bytes; a line
// that began later than this after the one before starts a message of its own.
constexpr double kJoinLimitMs = 25;

}  // namespace

const LengthLayout& Ds2Layout() {
    static constexpr LengthLayout layout = {MessageKind::Ds2, [](std::uint8_t) { return true; },
                                            kline::ds2::Checksum, kline::ds2::kMinLength, false};
    return layout;
}

const LengthLayout& HondaLayout() {
    static constexpr LengthLayout layout = {
        MessageKind::Honda,
        [](std::uint8_t b) { return kline::honda::IsTesterKind(b) || kline::honda::IsEcuKind(b); },
        kline::honda::Checksum, kline::honda::kMinLength, true};
    return layout;
}

void LengthFramer::SetLineSettings(const LineSettings& settings) {
    held_.SetTiming(10.0 * 1000 / (settings.baud > 0 ? settings.baud : 10400),
                    settings.readTimeoutMs);
}

void LengthFramer::AddLine(double offsetMs, std::uint64_t lineNumber,
                           std::span<const std::uint8_t> bytes) {
    held_.Add(offsetMs, lineNumber, bytes);
    Drain(false);
}

void LengthFramer::Flush() {
    Drain(true);
    if (raw_ > 0) EmitRaw();
    held_.Clear();
    inStep_ = false;
}

void LengthFramer::Drain(bool final) {
    while (raw_ < held_.Size()) {
        const std::size_t at = raw_;
        const std::size_t reach = held_.ReachFrom(at, kJoinLimitMs);
        // Bytes that later lines cannot complete are decided on as at the end.
        const bool settled = final || reach < held_.Size();
        const std::size_t left = reach - at;
        const std::uint8_t first = held_[at];
        if (layout_.wakeUpPulse && first == 0x00 && held_.StartsLine(at) && held_.EndsLine(at)) {
            if (raw_ > 0) EmitRaw();
            EmitFront(MessageKind::FastInit, 1, false);
            continue;
        }
        const bool inStep = inStep_ || held_.StartsLine(at);
        if (layout_.mayStart(first)) {
            if (left < 2) {
                if (!settled && inStep) return;
            } else if (const std::size_t length = held_[at + kLengthAt];
                       length >= layout_.minLength) {
                if (left < length && !settled && inStep) return;
                if (left >= length) {
                    const auto bytes = held_.Bytes().subspan(at, length);
                    const bool ok = layout_.checksum(bytes.first(length - 1)) == bytes.back();
                    const bool ownLine = held_.StartsLine(at) && held_.EndsLine(at + length - 1);
                    if (ok || ownLine) {
                        if (raw_ > 0) EmitRaw();
                        EmitFront(layout_.kind, length, ok);
                        continue;
                    }
                }
            }
        }
        ++raw_;
        inStep_ = false;
        if (held_.EndsLine(raw_ - 1)) EmitRaw();
    }
}

void LengthFramer::EmitFront(MessageKind kind, std::size_t length, bool checksumOk) {
    message_.Clear();
    message_.kind = kind;
    held_.Place(message_, 0, length);
    if (kind == layout_.kind) {
        message_.hasChecksum = true;
        message_.checksumOk = checksumOk;
        message_.headerLength = 2;
        message_.dataLength = static_cast<std::uint16_t>(length - 3);
    }
    inStep_ = true;
    emit_(message_);
    held_.Drop(length);
}

void LengthFramer::EmitRaw() {
    message_.Clear();
    message_.kind = MessageKind::Raw;
    held_.Place(message_, 0, raw_);
    message_.framingNote = kNoLayout;
    emit_(message_);
    held_.Drop(raw_);
    raw_ = 0;
}

}  // namespace decode
