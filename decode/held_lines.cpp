#include "decode/held_lines.h"

#include <algorithm>

namespace decode {

void HeldLines::Add(double stampMs, std::uint64_t lineNumber, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    lines_.push_back({stampMs - readTimeoutMs_, lineNumber, bytes_.size(), bytes.size(), false});
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

const HeldLines::Line& HeldLines::LineOf(std::size_t i) const {
    // Only a few lines are ever held: the newest are the likeliest.
    for (std::size_t k = lines_.size(); k-- > 1;)
        if (lines_[k].first <= i) return lines_[k];
    return lines_.front();
}

double HeldLines::ByteEndMs(std::size_t i) const {
    const Line& line = LineOf(i);
    return line.endMs - static_cast<double>(line.End() - 1 - i) * byteMs_;
}

bool HeldLines::StartsLine(std::size_t i) const {
    const Line& line = LineOf(i);
    return line.first == i && !line.cut;
}

bool HeldLines::EndsLine(std::size_t i) const {
    return LineOf(i).End() == i + 1;
}

double HeldLines::PauseBeforeMs(std::size_t i) const {
    if (i == 0 || !StartsLine(i)) return 0;
    return ByteEndMs(i) - byteMs_ - ByteEndMs(i - 1);
}

void HeldLines::Place(Message& m, std::size_t at, std::size_t length) const {
    const std::size_t last = at + length - 1;
    const Line& firstLine = LineOf(at);
    const Line& lastLine = LineOf(last);
    m.bytes = std::span(bytes_).subspan(at, length);
    m.startMs = ByteEndMs(at) - byteMs_;
    m.endMs = ByteEndMs(last);
    m.lineNumber = firstLine.number;
    m.joined = &firstLine != &lastLine;
    m.split = !StartsLine(at) || lastLine.End() != last + 1;
}

void HeldLines::Drop(std::size_t count) {
    if (count >= bytes_.size()) {
        Clear();
        return;
    }
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(count));
    std::erase_if(lines_, [count](const Line& line) { return line.End() <= count; });
    for (Line& line : lines_) {
        if (line.first < count) {
            line.count -= count - line.first;
            line.first = 0;
            line.cut = true;
        } else {
            line.first -= count;
        }
    }
}

void HeldLines::Clear() {
    bytes_.clear();
    lines_.clear();
}

}  // namespace decode
