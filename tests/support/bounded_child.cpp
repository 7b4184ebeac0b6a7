#include "support/bounded_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <fstream>
#include <stdexcept>

#include "platform/posix/unique_fd.h"

namespace {

using Clock = std::chrono::steady_clock;

// Caps the address space a little above what the process holds now; sanitizers reserve terabytes
// up front, so a fixed cap would refuse everything.
void LimitAddressSpace(std::size_t extra) {
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t limit = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + extra;
    const rlimit cap{limit, limit};
    ::setrlimit(RLIMIT_AS, &cap);
}

int MillisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Waits until `fd` is readable or the deadline passes; false on the deadline.
bool WaitReadable(int fd, Clock::time_point deadline) {
    for (;;) {
        pollfd pfd{fd, POLLIN, 0};
        const int n = ::poll(&pfd, 1, MillisecondsUntil(deadline));
        if (n > 0) return true;
        if (n == 0) return false;
        if (errno != EINTR) throw std::runtime_error("poll failed");
    }
}

}  // namespace

ChildResult RunInBoundedChild(const std::function<std::string()>& body,
                              std::chrono::milliseconds limit, std::size_t extraMemory) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    platform::UniqueFd readEnd(ends[0]), writeEnd(ends[1]);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        readEnd.reset();
        LimitAddressSpace(extraMemory);
        std::string output;
        try {
            output = body();
        } catch (const std::exception& error) {
            output = std::string("exception: ") + error.what();
        }
        for (std::string_view rest = output; !rest.empty();) {
            const ssize_t n = ::write(writeEnd.get(), rest.data(), rest.size());
            if (n <= 0) ::_exit(1);
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
        ::_exit(0);
    }
    writeEnd.reset();
    platform::UniqueFd pidFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    const auto deadline = Clock::now() + limit;

    ChildResult result;
    // Read as the child writes, so that a long output cannot stall it on a full pipe.
    char chunk[4096];
    bool ended = false;
    while (!ended && WaitReadable(readEnd.get(), deadline)) {
        const ssize_t n = ::read(readEnd.get(), chunk, sizeof chunk);
        if (n > 0)
            result.output.append(chunk, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            ended = true;
    }
    result.finished = ended && pidFd && WaitReadable(pidFd.get(), deadline);
    if (!result.finished) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitedNormally = result.finished && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}
