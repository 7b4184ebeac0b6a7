#include "ui/settings_file.h"

#include "platform/files.h"
#include "ui/form_error.h"
#include "ui/number_text.h"

namespace ui {
namespace {

std::string BooleanLine(bool checked) {
    return checked ? "-1" : "0";
}

// Where to cut `text` near `at` so that no UTF-8 character is split: before the lead byte of a
// character that would run past `at`. Bytes of anything else are characters of their own.
std::size_t CharacterBoundary(std::string_view text, std::size_t at) {
    for (std::size_t lead = at; lead > 0 && at - lead < 3;) {
        const auto byte = static_cast<unsigned char>(text[--lead]);
        if ((byte & 0xC0) == 0x80) continue;
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return lead + length > at ? lead : at;
    }
    return at;
}

// Laying out a huge line in the error box would cost the window far more than reading it did.
std::string Quoted(std::string_view text) {
    if (text.size() <= kQuotedValueMaxBytes) return "'" + std::string(text) + "'";
    const std::size_t cut = CharacterBoundary(text, kQuotedValueMaxBytes);
    return "'" + std::string(text.substr(0, cut)) + "...'";
}

// Hands out the lines one at a time, so a missing line fails only when it is asked for.
class LineReader {
  public:
    explicit LineReader(const platform::TextLines& lines) : lines_(lines) {}

    std::string_view Next() {
        if (next_ >= lines_.Count())
            throw FormError("List index out of bounds (" + std::to_string(next_) + ")");
        return lines_[next_++];
    }
    std::int32_t NextWholeNumber() {
        const std::string_view line = Next();
        if (auto value = ReadWholeNumber(line)) return *value;
        throw FormError(Quoted(line) + " is not a valid integer value");
    }
    bool NextBoolean(char decimalSeparator) {
        const std::string_view line = Next();
        if (auto value = ReadBooleanText(line, decimalSeparator)) return *value;
        throw FormError(Quoted(line) + " is not a valid boolean value");
    }

  private:
    const platform::TextLines& lines_;
    std::size_t next_ = 0;
};

}  // namespace

platform::TextLines SettingsLines(const SettingsControls& c) {
    platform::TextLines lines;
    lines.Add(c.port.Text());
    lines.Add(std::to_string(c.readTimeout.Value()));
    lines.Add(std::to_string(c.baudRate.Value()));
    lines.Add(std::to_string(c.dataBits.ItemIndex()));
    lines.Add(std::to_string(c.parity.ItemIndex()));
    lines.Add(std::to_string(c.stopBits.ItemIndex()));
    lines.Add(BooleanLine(c.dtr.Checked()));
    lines.Add(BooleanLine(c.rts.Checked()));
    return lines;
}

void ApplySettingsLines(const platform::TextLines& lines, const SettingsControls& c,
                        char decimalSeparator) {
    LineReader reader(lines);
    c.port.SetText(reader.Next());
    c.readTimeout.SetValue(reader.NextWholeNumber());
    c.baudRate.SetValue(reader.NextWholeNumber());
    c.dataBits.SetItemIndex(reader.NextWholeNumber());
    c.parity.SetItemIndex(reader.NextWholeNumber());
    c.stopBits.SetItemIndex(reader.NextWholeNumber());
    c.dtr.SetChecked(reader.NextBoolean(decimalSeparator));
    c.rts.SetChecked(reader.NextBoolean(decimalSeparator));
}

void LoadSettingsFile(const std::string& folder, const SettingsControls& controls) {
    const std::string path = folder + std::string(kSettingsFileName);
    if (!platform::FileExists(path)) return;
    std::string bytes;
    if (platform::SysError error = platform::LoadFile(path, bytes))
        throw FormError("Cannot open file \"" + path + "\". " + platform::SystemErrorText(error));
    // Older Notepads save UTF-8 with a byte order mark, which is no part of the port's name.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    std::string_view text = bytes;
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    ApplySettingsLines(platform::TextLines::FromText(text), controls, LocaleDecimalSeparator());
}

void SaveSettingsFile(const std::string& folder, const SettingsControls& controls) {
    const std::string path = folder + std::string(kSettingsFileName);
    platform::SysError error = platform::CreateFolders(folder);
    if (!error) error = platform::SaveFileReplacing(path, SettingsLines(controls).FileBytes());
    if (error)
        throw FormError("Cannot create file \"" + path + "\". " + platform::SystemErrorText(error));
}

}  // namespace ui
