#include "support/capture_fixture.h"

#include <fstream>
#include <regex>
#include <sstream>

#include "tools/kline/capture_log_replay.h"

std::vector<std::string> CaptureFixture::LogFileLines() const {
    EXPECT_EQ(dir.FileNames().size(), 1u) << "the capture log and nothing else";
    return LogFileLinesIn(dir);
}

std::vector<std::string> CaptureFixture::LogTexts() const { return LogTextsIn(dir); }

std::vector<std::string> LogFileLinesIn(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& name : dir.FileNames())
        if (name.ends_with(".log")) names.push_back(name);
    EXPECT_EQ(names.size(), 1u);
    if (names.size() != 1) return {};
    EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(\d{6}_\d{6}\.log)"))) << names[0];
    std::ifstream file(dir.Path() + names[0], std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    const std::string text = bytes.str();
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find("\r\n", pos);
        EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
        if (end == std::string::npos) break;
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

std::vector<std::string> LogTextsIn(const TempDir& dir) {
    std::vector<std::string> texts;
    for (const auto& line : LogFileLinesIn(dir)) {
        EXPECT_TRUE(std::regex_match(line.substr(0, 12), std::regex(R"(\d{10}: )"))) << line;
        texts.push_back(line.substr(12));
    }
    return texts;
}

std::vector<std::vector<std::uint8_t>> FramesIn(const TempDir& dir) {
    std::vector<std::vector<std::uint8_t>> frames;
    for (const auto& text : LogTextsIn(dir))
        if (!text.starts_with("Open ") && !text.starts_with("Close ")) frames.push_back(FrameBytes(text));
    return frames;
}

std::uint32_t OffsetOf(const std::string& line) {
    return static_cast<std::uint32_t>(std::stoul(line.substr(0, 10)));
}

std::vector<std::uint8_t> FrameBytes(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(kline::ParseHexText(text, bytes)) << "not a frame line: " << text;
    return bytes;
}
