#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace {

int MillisLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2");
    inFd_.reset(in[1]);
    outFd_.reset(out[0]);
    errFd_.reset(err[0]);
    platform::UniqueFd inRead(in[0]), outWrite(out[1]), errWrite(err[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inRead.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errWrite.get(), STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int error = ::posix_spawn(&pid_, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
    pidFd_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
    if (!pidFd_) throw std::runtime_error("pidfd_open");
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool ChildProcess::ReadSome(int timeoutMs, bool untilEnd) {
    if (!outFd_ && !errFd_ && !untilEnd) return false;
    pollfd fds[3] = {{outFd_ ? outFd_.get() : -1, POLLIN, 0},
                     {errFd_ ? errFd_.get() : -1, POLLIN, 0},
                     {untilEnd ? pidFd_.get() : -1, POLLIN, 0}};
    if (::poll(fds, 3, timeoutMs) <= 0) return true;
    char buffer[65536];
    platform::UniqueFd* owners[2] = {&outFd_, &errFd_};
    std::string* texts[2] = {&out_, &err_};
    for (int i = 0; i < 2; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0)
            texts[i]->append(buffer, static_cast<std::size_t>(n));
        else
            owners[i]->reset();  // the other end is closed
    }
    return !(untilEnd && fds[2].revents);
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (const auto end = out_.find('\n', linesTaken_); end != std::string::npos) {
            std::string line = out_.substr(linesTaken_, end - linesTaken_);
            linesTaken_ = end + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        if (MillisLeft(deadline) == 0 || !outFd_ || !ReadSome(MillisLeft(deadline)))
            return std::nullopt;
    }
}

bool ChildProcess::ReadOutputUntil(std::string_view text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out_.find(text) == std::string::npos) {
        if (MillisLeft(deadline) == 0 || !outFd_ || !ReadSome(MillisLeft(deadline))) return false;
    }
    return true;
}

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (ReadSome(MillisLeft(deadline), true))
        if (MillisLeft(deadline) == 0) return -1;
    // Ended: what it wrote is in the pipes now.
    while ((outFd_ || errFd_) && ReadSome(0)) {
        pollfd fds[2] = {{outFd_ ? outFd_.get() : -1, POLLIN, 0},
                         {errFd_ ? errFd_.get() : -1, POLLIN, 0}};
        if (::poll(fds, 2, 0) <= 0) break;
    }
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ProgramResult RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    ChildProcess child(argv);
    const int status = child.Wait(timeout);
    return {status, child.Output(), child.Errors()};
}
