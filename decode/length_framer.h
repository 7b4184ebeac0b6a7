#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <utility>

#include "decode/framer.h"
#include "decode/held_lines.h"
#include "decode/message.h"

namespace decode {

// What sets apart the protocols whose second byte counts the whole message (BMW DS2, Honda):
// which first bytes may begin a message, and the checksum that ends it.
struct LengthLayout {
    MessageKind kind;
    bool (*mayStart)(std::uint8_t first);
    std::uint8_t (*checksum)(std::span<const std::uint8_t> bytes);
    std::size_t minLength;
    bool wakeUpPulse;  // a 00 alone in its line before a message is the wake-up's low phase
};
const LengthLayout& Ds2Layout();
const LengthLayout& HondaLayout();

// Finds the messages of such a protocol in gap-cut lines: a message may span lines or share one.
// A bad checksum is believed only for a message that is its line; elsewhere the first byte goes
// as raw and the search goes on from the next.
class LengthFramer {
  public:
    using Emit = std::function<void(Message&)>;
    LengthFramer(const LengthLayout& layout, Emit onMessage)
        : layout_(layout), emit_(std::move(onMessage)) {}

    void SetLineSettings(const LineSettings& settings);
    void AddLine(double offsetMs, std::uint64_t lineNumber, std::span<const std::uint8_t> bytes);
    void Flush();

  private:
    void Drain(bool final);
    void EmitFront(MessageKind kind, std::size_t length, bool checksumOk);
    void EmitRaw();

    const LengthLayout& layout_;
    Emit emit_;
    HeldLines held_;
    Message message_;
    std::size_t raw_ = 0;  // bytes at the front that fit nothing
    bool inStep_ = false;  // the next byte follows a message
};

}  // namespace decode
