// The settings file as the window reads it at start-up and writes it at close.
#include <gtest/gtest.h>

#include "platform/sys_error.h"
#include "settings_file_fixture.h"
#include "support/system_failures.h"

TEST_F(SettingsFile, NoFileKeepsTheFirstValuesAndCloseWritesThemExactly) {
    Create();
    EXPECT_EQ(Shown(), Expected({}, 0));
    EXPECT_TRUE(c->errorBox.messages.empty());
    Close();
    EXPECT_EQ(ReadFile(), kDefaultFile);
    EXPECT_EQ(ReadFile().size(), 33u);

    // A second run that changes nothing writes the same bytes again.
    Create();
    Close();
    EXPECT_EQ(ReadFile(), kDefaultFile);
    EXPECT_TRUE(c->errorBox.messages.empty());
}

TEST_F(SettingsFile, AValidFileIsAppliedAndWrittenBackByteForByte) {
    const std::string file = Joined(kOtherLines, "\r\n");
    WriteFile(file);
    Create();
    EXPECT_EQ(Shown(), kOtherLines);
    EXPECT_EQ(c->ComboBox3.text, "EVEN");
    Close();
    EXPECT_EQ(ReadFile(), file);
}

TEST_F(SettingsFile, LineEndsOfAnyKindReadAlike) {
    for (std::string_view lineEnd : {"\n", "\r", "\r\n"}) {
        std::string file = Joined(kOtherLines, lineEnd);
        file.resize(file.size() - lineEnd.size());  // a last line without a break counts too
        WriteFile(file);
        Create();
        EXPECT_EQ(Shown(), kOtherLines) << "line end " << int(lineEnd.back());
        EXPECT_TRUE(c->errorBox.messages.empty());
    }
}

TEST_F(SettingsFile, TheFirstFailureEndsTheLoadingAndKeepsEarlierLines) {
    struct Case {
        std::size_t line;  // 0-based line that is replaced
        const char* text;  // nullptr: the file ends before this line
        const char* message;
    };
    const Case cases[] = {
        {0, nullptr, "List index out of bounds (0)"},
        {6, nullptr, "List index out of bounds (6)"},
        {7, nullptr, "List index out of bounds (7)"},
        {1, "15 ", "'15 ' is not a valid integer value"},
        {1, "", "'' is not a valid integer value"},
        {2, "2147483648", "'2147483648' is not a valid integer value"},
        {3, "one", "'one' is not a valid integer value"},
        {5, "1.5", "'1.5' is not a valid integer value"},
        {6, "yes", "'yes' is not a valid boolean value"},
        {6, "", "'' is not a valid boolean value"},
        {7, " True", "' True' is not a valid boolean value"},
    };
    for (const auto& tc : cases) {
        std::vector<std::string> lines = kOtherLines;
        if (tc.text)
            lines[tc.line] = tc.text;
        else
            lines.resize(tc.line);
        WriteFile(Joined(lines, "\r\n"));
        Create();
        EXPECT_EQ(c->errorBox.messages, std::vector<std::string>{tc.message});
        EXPECT_EQ(Shown(), Expected(kOtherLines, tc.line)) << tc.message;
        // The next close writes all eight lines from what the controls hold.
        Close();
        EXPECT_EQ(ReadFile(), Joined(Expected(kOtherLines, tc.line), "\r\n")) << tc.message;
    }
}

TEST_F(SettingsFile, ValuesAreClampedOrTakenAsTheFieldsAllow) {
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {{"COM1", "500", "10400"}, {"COM1", "200", "10400"}},
        {{"COM1", "0", "10400"}, {"COM1", "1", "10400"}},
        {{"COM1", " 15", "-5"}, {"COM1", "15", "-5"}},
        {{"COM1", "$C8", "$2580"}, {"COM1", "200", "9600"}},
        {{"COM1", "10", "0x2580"}, {"COM1", "10", "9600"}},
        {{"COM1  ", "10", "$FFFFFFFF"}, {"COM1  ", "10", "-1"}},
    };
    for (const auto& tc : cases) {
        std::vector<std::string> lines = tc.lines;
        lines.insert(lines.end(), {"1", "0", "0", "-1", "0"});
        WriteFile(Joined(lines, "\r\n"));
        Create();
        EXPECT_EQ(c->ComboBox1.text, tc.shown[0]);
        EXPECT_EQ(c->SpinEdit1.text, tc.shown[1]);
        EXPECT_EQ(c->SpinEdit2.text, tc.shown[2]);
    }
}

TEST_F(SettingsFile, AListPositionOutsideTheListLeavesNoChoiceAndIsSavedAsMinusOne) {
    WriteFile("COM1\r\n10\r\n10400\r\n5\r\n-1\r\n3\r\nTRUE\r\nfalse\r\n");
    Create();
    EXPECT_TRUE(c->errorBox.messages.empty());
    EXPECT_EQ(c->ComboBox2.index, -1);
    EXPECT_EQ(c->ComboBox2.text, "");
    EXPECT_EQ(c->ComboBox3.index, -1);
    EXPECT_EQ(c->ComboBox4.index, -1);
    EXPECT_TRUE(c->CheckBox1.checked);
    EXPECT_FALSE(c->CheckBox2.checked);
    Close();
    EXPECT_EQ(ReadFile(), "COM1\r\n10\r\n10400\r\n-1\r\n-1\r\n-1\r\n-1\r\n0\r\n");
}

TEST_F(SettingsFile, LinesAfterTheEighthAreIgnoredAndDropped) {
    std::vector<std::string> lines = kOtherLines;
    lines.insert(lines.end(), {"not a number", "junk"});
    WriteFile(Joined(lines, "\r\n"));
    Create();
    EXPECT_TRUE(c->errorBox.messages.empty());
    Close();
    EXPECT_EQ(ReadFile(), Joined(kOtherLines, "\r\n"));
}

TEST_F(SettingsFile, ANulEndsTheText) {
    WriteFile(std::string("COM1\r\n10\0\r\n10400\r\n", 18));
    Create();
    EXPECT_EQ(c->errorBox.messages, std::vector<std::string>{"List index out of bounds (2)"});
    EXPECT_EQ(c->SpinEdit1.text, "10");
}

TEST_F(SettingsFile, ALeadingByteOrderMarkIsReadPastAndNeverWritten) {
    const std::string file = Joined(kOtherLines, "\r\n");
    WriteFile("\xEF\xBB\xBF" + file);
    Create();
    EXPECT_EQ(Shown(), kOtherLines);
    EXPECT_TRUE(c->errorBox.messages.empty());
    Close();
    EXPECT_EQ(ReadFile(), file);

    // Only one mark, and only at the start, is no text of the file.
    struct Case {
        const char* name;
        std::string file, port;
    } const cases[] = {
        {"two marks", "\xEF\xBB\xBF\xEF\xBB\xBF" + file, "\xEF\xBB\xBF" + kOtherLines[0]},
        {"part of a mark", "\xEF\xBB" + file, "\xEF\xBB" + kOtherLines[0]},
        {"a mark after a blank", " \xEF\xBB\xBF" + file, " \xEF\xBB\xBF" + kOtherLines[0]},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        WriteFile(row.file);
        Create();
        EXPECT_EQ(c->ComboBox1.text, row.port);
    }
}

TEST_F(SettingsFile, TheFieldsAreSavedAsReadWithoutClamping) {
    Create();
    c->SpinEdit1.text = "500";  // typed, the field never lost the focus
    c->SpinEdit2.text = "fast";
    Close();
    EXPECT_EQ(ReadFile(), "COM1\r\n500\r\n0\r\n1\r\n0\r\n0\r\n-1\r\n0\r\n");
    Create();
    EXPECT_EQ(c->SpinEdit1.text, "200");
}

TEST_F(SettingsFile, ABadValueIsQuotedWholeWhenShortAndCutAndMarkedWhenLong) {
    struct Case {
        const char* name;
        std::size_t line;
        std::string text;
        std::string message;
    };
    const std::string x40(40, 'x');
    const Case cases[] = {
        {"40 bytes", 1, x40, "'" + x40 + "' is not a valid integer value"},
        {"41 bytes", 2, x40 + "y", "'" + x40 + "...' is not a valid integer value"},
        {"a line as long as the file allows", 1, std::string(65000, 'x'),
         "'" + x40 + "...' is not a valid integer value"},
        {"a character across the cut", 7, std::string(39, 'y') + "\xC3\xA9z",
         "'" + std::string(39, 'y') + "...' is not a valid boolean value"},
        {"a stray byte at the cut", 6, std::string(39, 'y') + "\xA9\xA9z",
         "'" + std::string(39, 'y') + "\xA9...' is not a valid boolean value"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        std::vector<std::string> lines = kOtherLines;
        lines[tc.line] = tc.text;
        WriteFile(Joined(lines, "\r\n"));
        Create();
        EXPECT_EQ(c->errorBox.messages, std::vector<std::string>{tc.message});
        EXPECT_EQ(Shown(), Expected(kOtherLines, tc.line));
    }
}

TEST_F(SettingsFile, AFileThatCannotBeReadIsNamedAndNothingIsApplied) {
    {
        testsupport::UnreadableFile held(SettingsPath());
        Create();
    }
    EXPECT_EQ(
        c->errorBox.messages,
        std::vector<std::string>{"Cannot open file \"" + SettingsPath() + "\". " +
                                 platform::SystemErrorText(testsupport::UnreadableFile::Code())});
    EXPECT_EQ(Shown(), Expected({}, 0));
}

TEST_F(SettingsFile, AFailedSaveIsShownAndTheWindowStillCloses) {
    Create();
    // A file where the settings folder would be made.
    WriteFileBytes(dir.Path() + "taken", "");
    folders.settings = dir.Path() + "taken/";
    Close();
    EXPECT_EQ(
        c->errorBox.messages,
        std::vector<std::string>{"Cannot create file \"" + dir.Path() + "taken/tarvel.ini\". " +
                                 platform::SystemErrorText(testsupport::FolderNameTakenCode())});
    EXPECT_EQ(dir.FileNames(), std::vector<std::string>{"taken"});
}

TEST_F(SettingsFile, AMissingSettingsFolderIsMadeAtTheFirstClose) {
    folders = {dir.Path() + "config/tarvel/", dir.Path() + "logs/"};
    Create();
    EXPECT_TRUE(c->errorBox.messages.empty());
    EXPECT_EQ(MV.LogDir, folders.logs) << "the captures' folder";
    Close();
    EXPECT_TRUE(c->errorBox.messages.empty());
    EXPECT_EQ(ReadFileBytes(folders.settings + "tarvel.ini"), kDefaultFile);
    EXPECT_EQ(dir.FileNames(), std::vector<std::string>{"config"}) << "no capture, no log folder";
}
