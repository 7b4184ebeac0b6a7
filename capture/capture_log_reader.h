#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One line of a capture log, read back.
struct CaptureLogLine {
    enum class Kind { Open, Frame, Close };
    Kind kind = Kind::Frame;
    std::uint32_t offsetMs = 0;
    std::vector<std::uint8_t> bytes;  // Frame
    std::string portName;             // Open, Close
    std::uint32_t baudRate = 0;       // Open
    std::uint32_t readTimeoutMs = 0;  // Open
    bool dtrOn = false;               // Open
    bool rtsOn = false;               // Open
};

// "01 A5 FF " into its bytes, appended to `bytes`; false when the text is not that form. The last
// space may be missing (editors strip it); hex digits are upper case, as the log writes them.
bool ParseHexText(std::string_view text, std::vector<std::uint8_t>& bytes);

// Reads one line without its line break into `line` (reusing its storage). Returns an empty
// text when it is a capture log line, otherwise what is wrong with it.
std::string_view ParseCaptureLogLine(std::string_view text, CaptureLogLine& line);

// Reads a capture log given piece by piece, as a file is read or as it grows, and hands out its
// lines in order. CR LF ends a line, and so does LF alone; a last line without its break is held
// back until more arrives or Finish says there is no more, and is then a cut line, never a frame.
class CaptureLogReader {
  public:
    struct Entry {
        std::uint64_t lineNumber = 0;  // from 1
        std::string_view text;         // the line as read, without its break
        std::string_view problem;      // empty for a capture log line
        CaptureLogLine line;           // what it says, when it is one
    };

    void Append(std::string_view bytes);
    // No more bytes will come: a held last line counts as a line, reported as cut short.
    void Finish() { finished_ = true; }

    // The next complete line; false when there is none yet. The entry's texts stay valid until
    // the next call of Append or Next.
    bool Next(Entry& entry);

    // Bytes received that do not yet form a complete line.
    std::size_t HeldBytes() const { return buffer_.size() - next_; }

  private:
    std::string buffer_;
    std::size_t next_ = 0;  // start of the first line not handed out
    std::uint64_t lineNumber_ = 0;
    bool finished_ = false;
};
