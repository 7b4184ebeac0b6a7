#include "decode/protocol_router.h"

#include "kline/bmw_ds2.h"
#include "kline/checksum.h"
#include "kline/honda.h"
#include "kline/iso14230_2.h"
#include "kline/iso9141_2.h"
#include "kline/kw1281.h"

namespace decode {
namespace {

namespace k14 = kline::iso14230_2;
namespace k9 = kline::iso9141_2;
namespace kw = kline::kw1281;
using Bytes = std::span<const std::uint8_t>;

// Lines enough to tell the protocol apart: an ISO session shows itself at its second line; the
// others need three lines of their own and no ISO line.
constexpr unsigned kIsoLinesEnough = 2;
constexpr unsigned kOtherLinesEnough = 3;
constexpr std::size_t kMaxHeldLines = 64;

// Whether `line` holds nothing but whole messages that `one` (the length of the message at the
// front, 0 when none is there) finds.
template <typename One>
bool OnlyMessages(Bytes line, One one) {
    if (line.empty()) return false;
    while (!line.empty()) {
        const std::size_t length = one(line);
        if (length == 0 || length > line.size()) return false;
        line = line.subspan(length);
    }
    return true;
}

std::size_t IsoMessage(Bytes b) {
    if (k14::AddressModeOf(b[0]) == k14::AddressMode::Carb) {
        // No length anywhere: the header and a checksum that holds at the line's end.
        if (b.size() < k9::kHeaderLength + 2 || b.size() > k9::kMaxMessageLength) return 0;
        if (b[1] != k9::kRequestTarget && b[1] != k9::kResponseTarget) return 0;
        return kline::Checksum8(b.first(b.size() - 1)) == b.back() ? b.size() : 0;
    }
    k14::Layout layout{};
    if (k14::ReadHeader(b, layout) != k14::HeaderState::Complete || layout.Total() > b.size())
        return 0;
    const std::size_t total = layout.Total();
    return kline::Checksum8(b.first(total - 1)) == b[total - 1] ? total : 0;
}

std::size_t Kw1281Block(Bytes b) {
    std::array<std::uint8_t, kw::kMaxBlockLength> block;
    kw::WireBlock read;
    if (kw::ReadWireBlock(b, true, block, read) != kw::WireState::Complete || !read.CheckOk())
        return 0;
    return read.wireLength;
}

std::size_t Ds2Message(Bytes b) {
    return kline::GoodCountedMessage(b, kline::ds2::Checksum);
}
std::size_t HondaMessage(Bytes b) {
    return kline::honda::IsTesterKind(b[0]) || kline::honda::IsEcuKind(b[0])
               ? kline::GoodCountedMessage(b, kline::honda::Checksum)
               : 0;
}

}  // namespace

std::optional<Protocol> ParseProtocol(std::string_view name) {
    if (name == "auto") return Protocol::Auto;
    if (name == "iso" || name == "kwp2000" || name == "iso9141") return Protocol::Iso;
    if (name == "kw1281") return Protocol::Kw1281;
    if (name == "ds2") return Protocol::Ds2;
    if (name == "honda") return Protocol::Honda;
    return std::nullopt;
}

ProtocolRouter::ProtocolRouter(Emit onMessage)
    : iso_(onMessage),
      kw1281_(onMessage),
      ds2_(Ds2Layout(), onMessage),
      honda_(HondaLayout(), onMessage) {}

void ProtocolRouter::SetLineSettings(const LineSettings& settings) {
    iso_.SetLineSettings(settings);
    kw1281_.SetLineSettings(settings);
    ds2_.SetLineSettings(settings);
    honda_.SetLineSettings(settings);
}

void ProtocolRouter::AddLine(double offsetMs, std::uint64_t lineNumber, Bytes bytes) {
    if (bytes.empty()) return;
    if (chosen_ == Protocol::Auto && forced_ != Protocol::Auto) chosen_ = forced_;
    if (chosen_ != Protocol::Auto && !provisional_) return Route(offsetMs, lineNumber, bytes);
    Judge(bytes);
    const Protocol decided = Decided();
    if (provisional_) {
        if (decided != Protocol::Auto) {
            if (decided != chosen_) FlushChosen();
            chosen_ = decided;
            provisional_ = false;
        }
        return Route(offsetMs, lineNumber, bytes);
    }
    held_.push_back({offsetMs, lineNumber, heldBytes_.size(), bytes.size()});
    heldBytes_.insert(heldBytes_.end(), bytes.begin(), bytes.end());
    if (decided != Protocol::Auto)
        Choose(decided);
    else if (held_.size() >= kMaxHeldLines)
        Choose(Likeliest());
}

void ProtocolRouter::ShowHeld() {
    if (chosen_ != Protocol::Auto || held_.empty()) return;
    Choose(Likeliest());
    provisional_ = true;
}

Protocol ProtocolRouter::Decided() const {
    if (named_ != Protocol::Auto) return named_;
    if (isoLines_ >= kIsoLinesEnough) return Protocol::Iso;
    if (isoLines_ == 0 && std::max({kw1281Lines_, ds2Lines_, hondaLines_}) >= kOtherLinesEnough)
        return Likeliest();
    return Protocol::Auto;
}

void ProtocolRouter::Judge(Bytes line) {
    const bool afterPulse = lastLineWasPulse_;
    lastLineWasPulse_ = line.size() == 1 && line[0] == 0x00;
    // An init that names the protocol: the 5-baud sync and key bytes, Honda's wake-up message.
    const std::size_t at = line[0] == 0x00 && line.size() > 1 ? 1 : 0;
    const Bytes rest = line.subspan(at);
    if (rest.size() >= 3 && rest[0] == k9::kSync) {
        if (kw::IsKw1281KeyBytes(rest[1], rest[2])) named_ = Protocol::Kw1281;
        if (k9::IsIso9141KeyBytes(rest[1], rest[2]) ||
            !k14::DescribeKeyBytes(rest[1], rest[2]).empty())
            named_ = Protocol::Iso;
    }
    if ((at == 1 || afterPulse) && !rest.empty() && rest[0] == kline::honda::kWakeUp &&
        HondaMessage(rest) == rest.size())
        named_ = Protocol::Honda;
    if (named_ != Protocol::Auto) return;
    isoLines_ += OnlyMessages(rest, IsoMessage);
    kw1281Lines_ += OnlyMessages(line, Kw1281Block);
    ds2Lines_ += OnlyMessages(line, Ds2Message);
    hondaLines_ += OnlyMessages(line, HondaMessage);
}

Protocol ProtocolRouter::Likeliest() const {
    if (isoLines_ > 0) return Protocol::Iso;
    // KW1281's complements and Honda's first bytes are harder to meet by chance than DS2's XOR.
    const unsigned most = std::max({kw1281Lines_, ds2Lines_, hondaLines_});
    if (most == 0) return Protocol::Iso;
    return kw1281Lines_ == most  ? Protocol::Kw1281
           : hondaLines_ == most ? Protocol::Honda
                                 : Protocol::Ds2;
}

void ProtocolRouter::Choose(Protocol protocol) {
    chosen_ = protocol;
    for (const HeldLine& line : held_)
        Route(line.offsetMs, line.number, Bytes(heldBytes_).subspan(line.first, line.count));
    held_.clear();
    heldBytes_.clear();
}

void ProtocolRouter::FlushChosen() {
    switch (chosen_) {
        case Protocol::Kw1281:
            return kw1281_.Flush();
        case Protocol::Ds2:
            return ds2_.Flush();
        case Protocol::Honda:
            return honda_.Flush();
        default:
            return iso_.Flush();
    }
}

void ProtocolRouter::Route(double offsetMs, std::uint64_t lineNumber, Bytes bytes) {
    switch (chosen_) {
        case Protocol::Kw1281:
            return kw1281_.AddLine(offsetMs, lineNumber, bytes);
        case Protocol::Ds2:
            return ds2_.AddLine(offsetMs, lineNumber, bytes);
        case Protocol::Honda:
            return honda_.AddLine(offsetMs, lineNumber, bytes);
        default:
            return iso_.AddLine(offsetMs, lineNumber, bytes);
    }
}

void ProtocolRouter::Flush() {
    if (chosen_ == Protocol::Auto && !held_.empty()) Choose(Likeliest());
    iso_.Flush();
    kw1281_.Flush();
    ds2_.Flush();
    honda_.Flush();
    chosen_ = Protocol::Auto;
    provisional_ = lastLineWasPulse_ = false;
    named_ = Protocol::Auto;
    isoLines_ = kw1281Lines_ = ds2Lines_ = hondaLines_ = 0;
}

}  // namespace decode
