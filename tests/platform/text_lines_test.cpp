#include "platform/text_lines.h"

#include <gtest/gtest.h>

#include <vector>

using platform::TextLines;

namespace {

std::vector<std::string> Lines(const TextLines& lines) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < lines.Count(); ++i) out.emplace_back(lines[i]);
    return out;
}

}  // namespace

TEST(TextLines, FileBytesEndEveryLineWithCrLf) {
    TextLines lines;
    EXPECT_EQ(lines.FileBytes(), "");
    lines.Add("COM1");
    lines.Add("");
    lines.Add("01 A5 FF ");
    EXPECT_EQ(lines.FileBytes(), "COM1\r\n\r\n01 A5 FF \r\n");
    EXPECT_EQ(Lines(lines), (std::vector<std::string>{"COM1", "", "01 A5 FF "}));
}

TEST(TextLines, ReadsEveryKindOfLineEnd) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},  // empty line kept, last line without a break
        {"a\n\rb", {"a", "", "b"}},      // LF then CR are two breaks
        {std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},  // a NUL ends the text
        {"", {}},
        {"\xEF\xBB\xBF"
         "COM1\r\n",
         {"\xEF\xBB\xBF"
          "COM1"}},  // a BOM is part of line 1
    };
    for (const auto& c : cases) EXPECT_EQ(Lines(TextLines::FromText(c.text)), c.lines) << c.text;
}
