#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "decode/message.h"
#include "kline/byte_time.h"

namespace decode {

// How the log's lines were taken: the line speed and the read timeout,
// the quiet gap after which the capture ended each line and stamped it.
struct LineSettings {
    std::uint32_t baud = 10400;
    std::uint32_t readTimeoutMs = 10;
};

// Finds the messages in gap-cut log lines by the protocols' own framing: ISO 14230 by its format
// and length bytes, ISO 9141-2 by its header and checksum, the fast-init pulse and the 5-baud
// init by their patterns. A line may hold several messages (the gap merged them) and a message
// may span several lines (the gap cut it); bytes that fit nothing are handed on as raw bytes.
// Holds only the bytes of a message still incomplete, and the line they came in.
class Framer {
  public:
    using Emit = std::function<void(Message&)>;
    explicit Framer(Emit emit) : emit_(std::move(emit)) {}

    void SetLineSettings(const LineSettings& settings);
    // One log line: its offset (ms, unwrapped), its number in the file, its bytes.
    void AddLine(double offsetMs, std::uint64_t lineNumber, std::span<const std::uint8_t> bytes);
    // The end of the capture: what is held becomes messages or raw bytes.
    void Flush();

  private:
    struct Line {
        double endMs;  // end of its last byte: the stamp less the read timeout
        std::uint64_t number;
        std::size_t first;
        std::size_t count;
        std::size_t End() const { return first + count; }
    };
    enum class Outcome { Found, NeedMore, NotHere };
    struct Result {
        Outcome outcome = Outcome::NotHere;
        MessageKind kind = MessageKind::Raw;
        std::size_t length = 0;
        bool hasChecksum = false;
        bool checksumOk = false;
        std::size_t headerLength = 0;
        std::size_t dataLength = 0;
        const char* note = "";
    };
    enum class InitStep { Idle, KeysSeen, InvertedKeySeen };

    void Drain(bool final);
    Result Recognise(std::size_t at, bool final) const;
    Result Iso14230At(std::size_t at, std::size_t limit, bool sync, bool final) const;
    Result Iso9141At(std::size_t at, std::size_t limit, bool sync, bool final) const;
    bool StartsGoodMessage(std::size_t at, std::size_t limit) const;
    bool IsSyncAt(std::size_t at) const;
    bool ShouldJoin(double offsetMs, std::span<const std::uint8_t> next);
    void EmitMessage(std::size_t at, const Result& r);
    void EmitRaw(std::size_t end, const char* note);
    void Compact();

    const Line& LineOf(std::size_t index) const;
    bool IsLineStart(std::size_t index) const { return LineOf(index).first == index; }
    double ByteEndMs(std::size_t index) const;

    Emit emit_;
    double byteMs_ = kline::ByteMs(LineSettings{}.baud);
    double readTimeoutMs_ = 10;
    std::vector<std::uint8_t> bytes_;
    std::vector<Line> lines_;
    std::size_t pos_ = 0;              // first byte not yet handed on
    std::size_t syncAt_ = 0;           // where the last message ended
    std::size_t rawStart_ = SIZE_MAX;  // start of a run of raw bytes
    const char* rawNote_ = "";
    std::size_t barrier_ = SIZE_MAX;  // bytes before it never join those after it
    InitStep initStep_ = InitStep::Idle;
    std::uint8_t initKey2_ = 0;
    int initAddress_ = -1;
    MessageKind lastKind_ = MessageKind::Raw;
    Message message_;  // reused for every message
};

}  // namespace decode
