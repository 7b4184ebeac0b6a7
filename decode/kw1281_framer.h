#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>

#include "decode/framer.h"
#include "decode/held_lines.h"
#include "decode/message.h"
#include "kline/kw1281.h"

namespace decode {

// Finds KW1281 blocks byte by byte, whatever the gaps did to them: each block once, with the
// receiver's complements inside it, whether they all matched and whether the block counter
// followed on; the block's direction from its title or, for titles both sides send, as the
// other side of the block before. The 5-baud init as a UART reads it: each low stretch of the
// address a 00 alone in its line, then 55 01 8A and the tester's complement 75.
class Kw1281Framer {
  public:
    using Emit = std::function<void(Message&)>;
    explicit Kw1281Framer(Emit onMessage) : emit_(std::move(onMessage)) {}

    void SetLineSettings(const LineSettings& settings);
    void AddLine(double offsetMs, std::uint64_t lineNumber, std::span<const std::uint8_t> bytes);
    void Flush();

  private:
    enum class Outcome { Found, NeedMore, NotHere };
    void Drain(bool final);
    Outcome InitAt(std::size_t at, bool final, MessageKind& kind, std::size_t& length) const;
    bool PlausibleBlockStart(std::size_t at) const;
    void EmitBlock(const kline::kw1281::WireBlock& read);
    void EmitFront(MessageKind kind, std::size_t length);
    void EmitRaw();

    Emit emit_;
    HeldLines held_;
    Message message_;
    std::array<std::uint8_t, kline::kw1281::kMaxBlockLength> block_{};
    std::string notes_;
    std::size_t raw_ = 0;  // bytes at the front that fit nothing
    bool inStep_ = false;  // the next byte follows a block or an init step
    bool expectInvertedKey_ = false;
    std::uint8_t keyByte2_ = 0;
    int lastCounter_ = -1;
    Direction lastDirection_ = Direction::Unknown;
};

}  // namespace decode
