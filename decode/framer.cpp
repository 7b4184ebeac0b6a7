#include "decode/framer.h"

#include <algorithm>

#include "kline/checksum.h"
#include "kline/iso14230_2.h"
#include "kline/iso9141_2.h"

namespace decode {
namespace {

namespace k14 = kline::iso14230_2;
namespace k9 = kline::iso9141_2;

// Bytes of one message follow each other within P1 (ECU) or P4 (tester); stamps are whole ms
// and the capture may wake a little late, hence the slack.
constexpr double kInterByteMaxMs = std::max(k14::kTiming.p1.maxMs, k14::kTiming.p4.maxMs);
constexpr double kStampSlackMs = 2;
// No pause inside a message comes near the shortest pause before a new request.
constexpr double kJoinLimitMs = k14::kTiming.p3.minMs;

constexpr std::size_t kNone = SIZE_MAX;
constexpr std::size_t kMin9141Length = k9::kHeaderLength + 2;  // one data byte and the checksum

constexpr const char* kNoLayout = "fits no message layout";
constexpr const char* kTruncated = "a message whose header promised more bytes than came";
constexpr const char* kNoChecksum = "no checksum ends the header's message";

bool PlausibleKeyBytes(std::uint8_t keyByte1, std::uint8_t keyByte2) {
    return k9::IsIso9141KeyBytes(keyByte1, keyByte2) ||
           !k14::DescribeKeyBytes(keyByte1, keyByte2).empty();
}

}  // namespace

void Framer::SetLineSettings(const LineSettings& settings) {
    if (settings.baud > 0) byteMs_ = kline::ByteMs(settings.baud);
    readTimeoutMs_ = settings.readTimeoutMs;
}

const Framer::Line& Framer::LineOf(std::size_t index) const {
    // Only a few lines are ever held: the newest are the likeliest.
    for (std::size_t i = lines_.size(); i-- > 1;)
        if (lines_[i].first <= index) return lines_[i];
    return lines_.front();
}

double Framer::ByteEndMs(std::size_t index) const {
    const Line& line = LineOf(index);
    return line.endMs - static_cast<double>(line.End() - 1 - index) * byteMs_;
}

void Framer::AddLine(double offsetMs, std::uint64_t lineNumber,
                     std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    Compact();
    const std::size_t first = bytes_.size();
    const bool holding = pos_ < first;
    const double previousEndMs = holding ? lines_.back().endMs : 0;
    lines_.push_back({offsetMs - readTimeoutMs_, lineNumber, first, bytes.size()});
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    if (holding) {
        // Held bytes wait for the rest of their message; this line is that rest unless it came
        // too late, or later than bytes of a message follow each other and it is a message of
        // its own.
        const double pauseMs =
            lines_.back().endMs - static_cast<double>(bytes.size()) * byteMs_ - previousEndMs;
        const bool ownMessage =
            pauseMs > kInterByteMaxMs + kStampSlackMs && StartsGoodMessage(first, bytes_.size());
        if (pauseMs > kJoinLimitMs || ownMessage) barrier_ = first;
    }
    Drain(false);
}

void Framer::Flush() {
    Drain(true);
    Compact();
    initStep_ = InitStep::Idle;
    initAddress_ = -1;
}

void Framer::Drain(bool final) {
    while (pos_ < bytes_.size()) {
        if (barrier_ != kNone && pos_ >= barrier_) barrier_ = kNone;
        // Bytes before a barrier get no more company: decide on them as at the end.
        const Result r = Recognise(pos_, final || barrier_ != kNone);
        if (r.outcome == Outcome::NeedMore) return;
        if (r.outcome == Outcome::Found) {
            if (rawStart_ != kNone) EmitRaw(pos_, kNoLayout);
            EmitMessage(pos_, r);
            pos_ += r.length;
            syncAt_ = pos_;
            continue;
        }
        if (rawStart_ == kNone) {
            rawStart_ = pos_;
            rawNote_ = r.note;
        }
        ++pos_;
        if (pos_ == LineOf(pos_ - 1).End()) EmitRaw(pos_, rawNote_);
    }
}

Framer::Result Framer::Recognise(std::size_t at, bool final) const {
    const std::size_t limit = barrier_ != kNone && at < barrier_ ? barrier_ : bytes_.size();
    const Line& line = LineOf(at);
    const bool sync = line.first == at || at == syncAt_;
    const std::uint8_t b0 = bytes_[at];
    Result found;
    found.outcome = Outcome::Found;
    found.length = 1;

    // The steps of a 5-baud init after the key bytes, a byte each.
    if (initStep_ == InitStep::KeysSeen && b0 == static_cast<std::uint8_t>(~initKey2_)) {
        found.kind = MessageKind::FiveBaudInvertedKey;
        return found;
    }
    if (initStep_ == InitStep::InvertedKeySeen &&
        (initAddress_ < 0 ? line.End() - at == 1
                          : b0 == static_cast<std::uint8_t>(~initAddress_))) {
        found.kind = MessageKind::FiveBaudInvertedAddress;
        return found;
    }
    // The address sent at 5 baud: a byte alone, answered by the sync and key bytes.
    if (sync && line.count == 1 && IsSyncAt(at + 1)) {
        found.kind = MessageKind::FiveBaudAddress;
        return found;
    }
    if (b0 == k9::kSync && sync) {
        if (limit - at < 3 && !final) return {Outcome::NeedMore};
        if (IsSyncAt(at)) {
            found.kind = MessageKind::FiveBaudSync;
            found.length = 3;
            return found;
        }
    }
    // The fast-init pulse: a 00 that ends its line, or one the first message follows at once.
    if (b0 == 0x00 && sync && (line.End() - at == 1 || StartsGoodMessage(at + 1, limit))) {
        found.kind = MessageKind::FastInit;
        return found;
    }
    if (k14::AddressModeOf(b0) == k14::AddressMode::Carb) return Iso9141At(at, limit, sync, final);
    return Iso14230At(at, limit, sync, final);
}

bool Framer::IsSyncAt(std::size_t at) const {
    return at + 2 < bytes_.size() && bytes_[at] == k9::kSync &&
           PlausibleKeyBytes(bytes_[at + 1], bytes_[at + 2]);
}

Framer::Result Framer::Iso14230At(std::size_t at, std::size_t limit, bool sync, bool final) const {
    const auto available = std::span(bytes_).subspan(at, limit - at);
    k14::Layout layout{};
    const k14::HeaderState header = k14::ReadHeader(available, layout);
    if (header == k14::HeaderState::Invalid)
        return {Outcome::NotHere, MessageKind::Raw, 0, false, false, 0, 0, kNoLayout};
    if (header == k14::HeaderState::Incomplete || available.size() < layout.Total()) {
        if (sync && !final) return {Outcome::NeedMore};
        return {Outcome::NotHere, MessageKind::Raw, 0, false, false, 0, 0, kTruncated};
    }
    const std::size_t total = layout.Total();
    const bool ok = kline::Checksum8(available.first(total - 1)) == available[total - 1];
    // A bad checksum is believed only where the message starts in step with the line and lies
    // within one line; across lines the header more likely read noise, so the first line goes
    // as raw bytes and the next line starts afresh.
    if (!ok && (!sync || at + total > LineOf(at).End()))
        return {Outcome::NotHere, MessageKind::Raw, 0, false, false, 0, 0, kNoLayout};
    return {Outcome::Found,      MessageKind::Iso14230, total, true, ok,
            layout.headerLength, layout.dataLength,     ""};
}

Framer::Result Framer::Iso9141At(std::size_t at, std::size_t limit, bool sync, bool final) const {
    const std::size_t reach = std::min(limit - at, k9::kMaxMessageLength);
    auto found = [](std::size_t length, bool ok) {
        return Result{Outcome::Found,    MessageKind::Iso9141,           length, true, ok,
                      k9::kHeaderLength, length - k9::kHeaderLength - 1, ""};
    };
    // No length anywhere: the checksum ends the message. Of the places where it holds, prefer
    // the end of a line, then a place where the next header begins.
    std::size_t firstGood = 0, beforeHeader = 0;
    unsigned sum = 0;
    for (std::size_t n = 1; n <= reach; ++n) {
        const std::uint8_t b = bytes_[at + n - 1];
        if (n >= kMin9141Length && static_cast<std::uint8_t>(sum) == b) {
            const std::size_t end = at + n;
            if (end == LineOf(end - 1).End()) return found(n, true);
            if (firstGood == 0) firstGood = n;
            if (beforeHeader == 0 && end + 1 < bytes_.size() &&
                k14::AddressModeOf(bytes_[end]) == k14::AddressMode::Carb &&
                (bytes_[end + 1] == k9::kRequestTarget || bytes_[end + 1] == k9::kResponseTarget))
                beforeHeader = n;
        }
        sum += b;
    }
    if (beforeHeader != 0) return found(beforeHeader, true);
    const bool mayGrow = reach < k9::kMaxMessageLength;
    if (mayGrow && sync && !final) return {Outcome::NeedMore};
    if (firstGood != 0) return found(firstGood, true);
    if (!sync) return {Outcome::NotHere, MessageKind::Raw, 0, false, false, 0, 0, kNoLayout};
    // In step with the line but no checksum holds: the message is its line, if that fits.
    const std::size_t toLineEnd = LineOf(at).End() - at;
    if (toLineEnd >= kMin9141Length && toLineEnd <= reach) return found(toLineEnd, false);
    return {Outcome::NotHere, MessageKind::Raw, 0, false, false, 0, 0, kNoChecksum};
}

bool Framer::StartsGoodMessage(std::size_t at, std::size_t limit) const {
    if (at >= limit) return false;
    if (IsSyncAt(at)) return true;
    const Result r = k14::AddressModeOf(bytes_[at]) == k14::AddressMode::Carb
                         ? Iso9141At(at, limit, true, true)
                         : Iso14230At(at, limit, true, true);
    return r.outcome == Outcome::Found && r.checksumOk;
}

void Framer::EmitMessage(std::size_t at, const Result& r) {
    Message& m = message_;
    m.Clear();
    m.kind = r.kind;
    m.bytes = std::span(bytes_).subspan(at, r.length);
    const std::size_t last = at + r.length - 1;
    const Line& firstLine = LineOf(at);
    const Line& lastLine = LineOf(last);
    m.startMs = ByteEndMs(at) - byteMs_;
    m.endMs = ByteEndMs(last);
    m.lineNumber = firstLine.number;
    m.joined = &firstLine != &lastLine;
    m.split = firstLine.first != at || lastLine.End() != last + 1;
    m.hasChecksum = r.hasChecksum;
    m.checksumOk = r.checksumOk;
    m.headerLength = static_cast<std::uint16_t>(r.headerLength);
    m.dataLength = static_cast<std::uint16_t>(r.dataLength);

    switch (r.kind) {
        case MessageKind::FiveBaudAddress:
            initAddress_ = bytes_[at];
            initStep_ = InitStep::Idle;
            break;
        case MessageKind::FiveBaudSync:
            initKey2_ = bytes_[at + 2];
            initStep_ = InitStep::KeysSeen;
            if (lastKind_ != MessageKind::FiveBaudAddress) initAddress_ = -1;
            break;
        case MessageKind::FiveBaudInvertedKey:
            initStep_ = InitStep::InvertedKeySeen;
            break;
        default:
            initStep_ = InitStep::Idle;
            initAddress_ = -1;
    }
    lastKind_ = r.kind;
    emit_(m);
}

void Framer::EmitRaw(std::size_t end, const char* note) {
    Message& m = message_;
    m.Clear();
    m.kind = MessageKind::Raw;
    m.bytes = std::span(bytes_).subspan(rawStart_, end - rawStart_);
    const Line& line = LineOf(rawStart_);
    m.startMs = ByteEndMs(rawStart_) - byteMs_;
    m.endMs = ByteEndMs(end - 1);
    m.lineNumber = line.number;
    m.split = line.first != rawStart_ || line.End() != end;
    m.framingNote = note;
    rawStart_ = kNone;
    lastKind_ = MessageKind::Raw;
    emit_(m);
}

void Framer::Compact() {
    if (pos_ == 0) return;
    if (pos_ >= bytes_.size()) {
        bytes_.clear();
        lines_.clear();
        pos_ = syncAt_ = 0;
        barrier_ = kNone;
        return;
    }
    // Keep the line that holds the next byte, and what follows it.
    const std::size_t keep = LineOf(pos_).first;
    if (keep == 0) return;
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(keep));
    std::erase_if(lines_, [keep](const Line& line) { return line.first < keep; });
    for (Line& line : lines_) line.first -= keep;
    pos_ -= keep;
    syncAt_ = syncAt_ >= keep ? syncAt_ - keep : kNone;
    if (barrier_ != kNone) barrier_ -= keep;
}

}  // namespace decode
