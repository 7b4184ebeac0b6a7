// Where the real program keeps its files: beside itself when its folder takes them (a copied
// program, build/), in the user's folders when it runs from a folder it cannot write to (an
// installed program), with the same bytes in either place.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "capture/capture_log_format.h"
#include "support/child_process.h"
#include "support/file_bytes.h"
#include "support/file_wait.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr std::uint8_t kFrame[] = {0x81, 0x10, 0xF1, 0x81, 0x03};
constexpr std::string_view kFrameLine = "81 10 F1 81 03 \r\n";
// Root may write anywhere, so as root the program runs as this unprivileged user.
constexpr uid_t kNobody = 65534;

// A user's home and the program's folder in one temporary tree.
class ProgramFolders : public ::testing::Test {
  public:
    void SetUp() override {
        fs::create_directories(Home());
        fs::create_directories(Bin());
        fs::copy_file(CAPTURING_PROGRAM, Bin() + "tarvel");
    }
    void TearDown() override {
        // Writable again, so the tree can go.
        fs::permissions(Bin(), fs::perms::owner_all);
    }

    std::string Home() const { return root.Path() + "home/"; }
    std::string Bin() const { return root.Path() + "bin/"; }

    // What one run of the program left behind.
    struct Written {
        std::set<std::string> files;  // every file in the tree, relative to it
        std::string port;
        std::string ini;                    // the bytes of tarvel.ini
        std::vector<std::string> logTexts;  // the log's lines without their offsets
    };

    // Runs the program from bin/ with `environment`, captures one frame, ends it with SIGTERM
    // and looks for its files: tarvel.ini in `settingsDir`, the log in `logDir`.
    Written Capture(bool binWritable, const std::vector<std::string>& environment,
                    const std::string& settingsDir, const std::string& logDir) {
        Written written;
        PtyPair pty;
        written.port = pty.SlavePath();
        fs::permissions(Bin(), binWritable ? fs::perms(0755) : fs::perms(0555));
        // The user's own settings of these would lead the program elsewhere.
        std::vector<std::string> argv = {"/usr/bin/env"};
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "XDG_RUNTIME_DIR"})
            argv.insert(argv.end(), {"-u", name});
        argv.insert(argv.end(), {"QT_QPA_PLATFORM=offscreen", "HOME=" + Home()});
        argv.insert(argv.end(), environment.begin(), environment.end());
        if (::geteuid() == 0) {
            ChownTree(root.Path());
            EXPECT_EQ(::chown(pty.SlavePath().c_str(), kNobody, static_cast<gid_t>(-1)), 0);
            argv.insert(argv.end(),
                        {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
        }
        argv.insert(argv.end(), {Bin() + "tarvel", pty.SlavePath()});
        ChildProcess program(argv);

        if (!pty.WaitUntilConfigured(30s)) {
            ADD_FAILURE() << "the program never started its capture: " << program.Errors();
            return written;
        }
        pty.Write(kFrame);
        const auto logs = LogsIn(logDir);
        EXPECT_EQ(logs.size(), 1u) << "no single log in " << logDir;
        if (logs.size() == 1) {
            EXPECT_TRUE(WaitUntilFileHolds(logs[0], kFrameLine, 10s));
        }
        ::kill(program.Pid(), SIGTERM);
        const int status = program.Wait(30s);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "wait status " << status << ": " << program.Errors();

        for (const auto& entry : fs::recursive_directory_iterator(root.Path()))
            if (entry.is_regular_file())
                written.files.insert(entry.path().lexically_relative(root.Path()).string());
        written.ini = ReadFileBytes(settingsDir + "tarvel.ini");
        if (logs.size() == 1) {
            std::string text = ReadFileBytes(logs[0]);
            for (std::size_t at = 0; at < text.size();) {
                const auto end = text.find("\r\n", at);
                if (end == std::string::npos) break;
                const std::size_t from = at + capture_log::kPrefixLength;
                written.logTexts.push_back(text.substr(from, end - from));
                at = end + 2;
            }
        }
        return written;
    }

    // The relative path of `path` in the tree.
    std::string InTree(const std::string& path) const {
        return fs::path(path).lexically_relative(root.Path()).string();
    }

    TempDir root;

  private:
    static std::vector<std::string> LogsIn(const std::string& dir) {
        std::vector<std::string> logs;
        std::error_code missing;
        for (const auto& entry : fs::directory_iterator(dir, missing))
            if (entry.path().extension() == ".log") logs.push_back(entry.path().string());
        return logs;
    }
    static void ChownTree(const std::string& dir) {
        EXPECT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            EXPECT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
    }
};

// `text` with every `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

TEST_F(ProgramFolders, AnInstalledProgramWritesTheSameFilesIntoTheUsersFolders) {
    const Written portable = Capture(true, {}, Bin(), Bin());
    ASSERT_EQ(portable.logTexts.size(), 3u);
    EXPECT_EQ(portable.logTexts[1] + "\r\n", kFrameLine);
    std::string portableLog;
    for (const auto& file : portable.files)
        if (file.ends_with(".log")) portableLog = file;
    EXPECT_EQ(portable.files, (std::set<std::string>{"bin/tarvel", "bin/tarvel.ini", portableLog}))
        << "tarvel.ini and one log, beside the program";
    EXPECT_TRUE(portableLog.starts_with("bin/")) << portableLog;
    fs::remove(root.Path() + portableLog);
    fs::remove(Bin() + "tarvel.ini");

    struct Case {
        const char* name;
        std::function<void(ProgramFolders&)> prepare;
        std::vector<std::string> environment;
        std::string settingsDir;  // relative to the tree
        std::string logDir;
        std::set<std::string> given = {};  // files the case puts in the tree
    };
    const std::string cfg = root.Path() + "cfg/";
    const std::vector<Case> cases = {
        {"a Documents folder",
         [](ProgramFolders& t) { fs::create_directory(t.Home() + "Documents"); },
         {},
         "home/.config/tarvel/",
         "home/Documents/TARVEL/"},
        {"no Documents folder", [](ProgramFolders&) {}, {}, "home/.config/tarvel/", "home/TARVEL/"},
        {"XDG folders",
         [&](ProgramFolders&) {
             fs::create_directory(cfg);
             WriteFileBytes(cfg + "user-dirs.dirs",
                            "# written by xdg-user-dirs-update\n"
                            "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                            "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
         },
         {"XDG_CONFIG_HOME=" + cfg},
         "cfg/tarvel/",
         "home/Dokumente/TARVEL/",
         {"cfg/user-dirs.dirs"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Home());
        fs::remove_all(cfg);
        fs::create_directory(Home());
        c.prepare(*this);
        const Written installed =
            Capture(false, c.environment, root.Path() + c.settingsDir, root.Path() + c.logDir);
        std::set<std::string> expected = c.given;
        expected.insert({"bin/tarvel", c.settingsDir + "tarvel.ini"});
        for (const auto& file : installed.files)
            if (file.starts_with(c.logDir) && file.ends_with(".log")) expected.insert(file);
        EXPECT_EQ(installed.files, expected) << "tarvel.ini and one log, and nothing else";
        EXPECT_EQ(Replaced(installed.ini, installed.port, portable.port), portable.ini);
        std::vector<std::string> logTexts;
        for (const auto& text : installed.logTexts)
            logTexts.push_back(Replaced(text, installed.port, portable.port));
        EXPECT_EQ(logTexts, portable.logTexts);
    }
}
