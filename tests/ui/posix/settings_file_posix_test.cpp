// Files in the settings file's place that are no sane settings file: the loading names them and
// neither waits on them nor reads without end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "settings_file_fixture.h"
#include "support/bounded_child.h"

TEST_F(SettingsFile, AFileThatIsNoSaneSettingsFileIsNamedAndNothingIsApplied) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"fifo", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         "Invalid argument"},
        {"link to /dev/zero",
         [](const std::string& path) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); },
         "Invalid argument"},
        {"2 MB line",
         [this](const std::string&) { WriteFile("COM1\r\n" + std::string(2 << 20, 'x')); },
         "File too large"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        std::filesystem::remove(SettingsPath());
        tc.make(SettingsPath());
        // Were the file waited for or read without end, the child would fail rather than the run.
        const ChildResult result = RunInBoundedChild([this] {
            Create();
            std::string shown;
            for (const auto& message : c->errorBox.messages) shown += message + "\n";
            for (const auto& line : Shown()) shown += line + ",";
            return shown;
        });
        ASSERT_TRUE(result.finished && result.exitedNormally) << result.output;
        EXPECT_EQ(result.output, "Cannot open file \"" + SettingsPath() + "\". " + tc.reason +
                                     "\nCOM1,10,10400,1,0,0,-1,0,");
    }
}
