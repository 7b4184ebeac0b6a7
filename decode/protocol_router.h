#pragma once
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "decode/framer.h"
#include "decode/kw1281_framer.h"
#include "decode/length_framer.h"
#include "decode/protocol.h"

namespace decode {

// Hands each session's lines to the framer of its protocol. Unless one is forced, the first lines
// of a session are held until they show it: an init that names it (5-baud key bytes, Honda's
// wake-up message), or lines that hold nothing but messages of one protocol with good checks.
// ISO wins over the others at its second such line, and they win only while no line is ISO, so
// a KWP2000 session is never read as another protocol. A session ends at Flush.
// ShowHeld (the input has nothing more for now) hands the held lines on as the likeliest
// protocol says, provisionally: until the lines show one, later lines go the same way, and an
// init or lines that then name another protocol switch to it from there.
class ProtocolRouter {
  public:
    using Emit = std::function<void(Message&)>;
    explicit ProtocolRouter(Emit onMessage);

    void Force(Protocol protocol) { forced_ = protocol; }
    void SetLineSettings(const LineSettings& settings);
    void AddLine(double offsetMs, std::uint64_t lineNumber, std::span<const std::uint8_t> bytes);
    void Flush();
    void ShowHeld();

  private:
    struct HeldLine {
        double offsetMs;
        std::uint64_t number;
        std::size_t first;
        std::size_t count;
    };
    void Judge(std::span<const std::uint8_t> line);
    Protocol Decided() const;  // Auto while the lines do not tell yet
    Protocol Likeliest() const;
    void FlushChosen();
    void Choose(Protocol protocol);
    void Route(double offsetMs, std::uint64_t lineNumber, std::span<const std::uint8_t> bytes);

    Framer iso_;
    Kw1281Framer kw1281_;
    LengthFramer ds2_;
    LengthFramer honda_;
    Protocol forced_ = Protocol::Auto;
    Protocol chosen_ = Protocol::Auto;
    std::vector<HeldLine> held_;
    std::vector<std::uint8_t> heldBytes_;
    unsigned isoLines_ = 0, kw1281Lines_ = 0, ds2Lines_ = 0, hondaLines_ = 0;
    Protocol named_ = Protocol::Auto;  // what an init said
    bool provisional_ = false;
    bool lastLineWasPulse_ = false;
};

}  // namespace decode
