#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// An ordered list of 8-bit text lines, held as the bytes of its file: every line followed by
// CR LF. A million capture lines cost their text plus a few bytes each, and saving is one write.
class TextLines {
  public:
    void Add(std::string_view line);
    std::size_t Count() const { return ends_.size(); }
    std::string_view operator[](std::size_t index) const;
    // The file format: each line followed by CR LF, the last one included; no lines, no bytes.
    std::string_view FileBytes() const { return text_; }

    // Lines of a file's text: CR LF, CR alone and LF alone all end a line, a last line without
    // a break counts, and a NUL ends the text.
    static TextLines FromText(std::string_view text);

  private:
    std::string text_;
    std::vector<std::size_t> ends_;  // offset of each line's CR
};

}  // namespace platform
