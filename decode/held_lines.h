#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "decode/message.h"
#include "kline/byte_time.h"

namespace decode {

// The bytes of the log lines a framer still holds, with each line's place in time: a line is
// stamped a read timeout after its last byte, and its bytes lie back to back before that.
class HeldLines {
  public:
    void SetTiming(double byteMs, double readTimeoutMs) {
        byteMs_ = byteMs;
        readTimeoutMs_ = readTimeoutMs;
    }
    void Add(double stampMs, std::uint64_t lineNumber, std::span<const std::uint8_t> bytes);
    std::span<const std::uint8_t> Bytes() const { return bytes_; }
    std::size_t Size() const { return bytes_.size(); }
    std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }

    // Whether byte `i` begins its log line, ends it, or is the only byte in it.
    bool StartsLine(std::size_t i) const;
    bool EndsLine(std::size_t i) const;
    // The quiet line before byte `i` when it starts a line, else 0.
    double PauseBeforeMs(std::size_t i) const;
    // Where the bytes from `at` stop being one message's: the first line after it for which
    // `startsAfresh(first byte, quiet ms before it)` holds; Size() when none does.
    template <typename StartsAfresh>
    std::size_t ReachFrom(std::size_t at, StartsAfresh startsAfresh) const {
        for (const Line& line : lines_)
            if (line.first > at && !line.cut && startsAfresh(line.first, PauseBeforeMs(line.first)))
                return line.first;
        return bytes_.size();
    }

    // The end of byte `i` on the log's ms scale.
    double ByteEndMs(std::size_t i) const;
    // Places `length` bytes from `at` in `m`: bytes, times, log line, joined and split.
    void Place(Message& m, std::size_t at, std::size_t length) const;
    // Forgets the first `count` bytes, handed on.
    void Drop(std::size_t count);
    void Clear();

  private:
    struct Line {
        double endMs;  // end of its last byte
        std::uint64_t number;
        std::size_t first;
        std::size_t count;
        bool cut;  // its first bytes were handed on already
        std::size_t End() const { return first + count; }
    };
    const Line& LineOf(std::size_t i) const;

    double byteMs_ = kline::ByteMs(10400);
    double readTimeoutMs_ = 10;
    std::vector<std::uint8_t> bytes_;
    std::vector<Line> lines_;
};

}  // namespace decode
