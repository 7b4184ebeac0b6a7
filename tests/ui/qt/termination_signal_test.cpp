// Ctrl-C, kill and log-out close the program as its close button does: the capture under way
// is completed on disk and the settings are saved.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/unique_fd.h"
#include "support/file_bytes.h"
#include "support/file_wait.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

using namespace std::chrono_literals;

namespace {

constexpr std::uint8_t kFrame[] = {0x81, 0x10, 0xF1, 0x81, 0x04};

// The capturing program in a child process, offscreen.
class Program {
  public:
    Program(const std::string& folder, const std::string& port) {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::execl(CAPTURING_PROGRAM, CAPTURING_PROGRAM, port.c_str(), folder.c_str(), nullptr);
            ::_exit(127);
        }
        exited_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
    }
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    void Signal(int signal) { ::kill(pid_, signal); }
    // The wait status once the process has ended; nullopt when `timeout` passed first.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout) {
        pollfd pfd{exited_.get(), POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(timeout.count())) != 1) return std::nullopt;
        int status = 0;
        ::waitpid(std::exchange(pid_, -1), &status, 0);
        return status;
    }

  private:
    pid_t pid_ = -1;
    platform::UniqueFd exited_;
};

class TerminationSignal : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(TerminationSignal, CompletesTheCaptureAndSavesTheSettings) {
    TempDir dir;
    PtyPair pty;
    Program program(dir.Path(), pty.SlavePath());
    ASSERT_TRUE(pty.WaitUntilConfigured(30s)) << "the program never started its capture";
    pty.Write(kFrame);
    const auto names = dir.FileNames();
    ASSERT_EQ(names.size(), 1u);
    const std::string log = dir.Path() + names[0];
    ASSERT_TRUE(WaitUntilFileHolds(log, "81 10 F1 81 04 \r\n", 10s));

    program.Signal(GetParam());
    const auto status = program.WaitForExit(30s);
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
    const std::string text = ReadFileBytes(log);
    EXPECT_TRUE(text.ends_with("Close " + pty.SlavePath() + "\r\n")) << text;
    EXPECT_TRUE(ReadFileBytes(dir.Path() + "tarvel.ini").starts_with(pty.SlavePath() + "\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& instance) {
                             return std::string(sigabbrev_np(instance.param));
                         });
