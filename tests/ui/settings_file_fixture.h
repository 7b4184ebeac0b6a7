#pragma once
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "form_fixture.h"
#include "support/file_bytes.h"

// The settings file's tests: the form in memory, its tarvel.ini in the test's folder.
inline constexpr std::string_view kDefaultFile =
    "COM1\r\n10\r\n10400\r\n1\r\n0\r\n0\r\n-1\r\n0\r\n";

// Every line differs from the form's first value, so each applied line shows.
inline const std::vector<std::string> kOtherLines = {"COM7", "50", "9600", "0",
                                                     "2",    "2",  "0",    "-1"};

inline std::string Joined(const std::vector<std::string>& lines, std::string_view lineEnd) {
    std::string text;
    for (const auto& line : lines) text += line + std::string(lineEnd);
    return text;
}

class SettingsFile : public FormFixture {
  public:
    void WriteFile(std::string_view bytes) { WriteFileBytes(SettingsPath(), bytes); }
    std::string ReadFile() const { return ReadFileBytes(SettingsPath()); }
    void Close() { form->CloseWindow(); }

    // The controls as settings lines, in the file's order.
    std::vector<std::string> Shown() const {
        return {c->ComboBox1.text,
                c->SpinEdit1.text,
                c->SpinEdit2.text,
                std::to_string(c->ComboBox2.index),
                std::to_string(c->ComboBox3.index),
                std::to_string(c->ComboBox4.index),
                c->CheckBox1.checked ? "-1" : "0",
                c->CheckBox2.checked ? "-1" : "0"};
    }
    // The first `applied` lines from `lines`, the rest as the form was built.
    static std::vector<std::string> Expected(const std::vector<std::string>& lines,
                                             std::size_t applied) {
        std::vector<std::string> expected = {"COM1", "10", "10400", "1", "0", "0", "-1", "0"};
        std::copy_n(lines.begin(), applied, expected.begin());
        return expected;
    }
};
