#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/text_lines.h"
#include "ui/controls.h"

// The eight line settings of the window, kept between runs as eight lines of text in the file
// kSettingsFileName of the program's settings folder.
namespace ui {

inline constexpr std::string_view kSettingsFileName = "tarvel.ini";

// The controls in the order of their lines.
struct SettingsControls {
    ComboBox& port;
    NumberField& readTimeout;
    NumberField& baudRate;
    ComboBox& dataBits;
    ComboBox& parity;
    ComboBox& stopBits;
    CheckBox& dtr;
    CheckBox& rts;
};

platform::TextLines SettingsLines(const SettingsControls& controls);

// A value that cannot be read is quoted in the error whole up to this many bytes; a longer one is
// cut there, between UTF-8 characters, and ends in "...".
inline constexpr std::size_t kQuotedValueMaxBytes = 40;

// Applies the lines in order; the first that is missing or unreadable throws FormError and
// leaves the earlier ones applied. Lines after the eighth are ignored.
void ApplySettingsLines(const platform::TextLines& lines, const SettingsControls& controls,
                        char decimalSeparator);

// Does nothing when `folder` holds no such file; throws FormError when it cannot be read (it is no
// regular file, or larger than platform::kLoadFileMaxBytes) or applied.
void LoadSettingsFile(const std::string& folder, const SettingsControls& controls);

// Writes the file whole or not at all, creating `folder` first when it is missing; throws
// FormError naming the file when that fails.
void SaveSettingsFile(const std::string& folder, const SettingsControls& controls);

}  // namespace ui
