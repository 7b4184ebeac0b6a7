#include "platform/text_lines.h"

namespace platform {

void TextLines::Add(std::string_view line) {
    text_.append(line);
    ends_.push_back(text_.size());
    text_.append("\r\n");
}

std::string_view TextLines::operator[](std::size_t index) const {
    const std::size_t begin = index == 0 ? 0 : ends_[index - 1] + 2;
    return std::string_view(text_).substr(begin, ends_[index] - begin);
}

TextLines TextLines::FromText(std::string_view text) {
    if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    TextLines lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t brk = text.find_first_of("\r\n", pos);
        if (brk == std::string_view::npos) {
            lines.Add(text.substr(pos));
            break;
        }
        lines.Add(text.substr(pos, brk - pos));
        pos = brk + 1;
        if (text[brk] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    }
    return lines;
}

}  // namespace platform
