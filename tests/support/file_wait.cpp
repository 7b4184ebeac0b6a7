#include "support/file_wait.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>

#include "platform/posix/unique_fd.h"
#include "support/file_bytes.h"

bool WaitUntilFileHolds(const std::string& path, std::string_view text,
                        std::chrono::milliseconds timeout) {
    return WaitUntilFile(
        path, [text](const std::string& bytes) { return bytes.find(text) != std::string::npos; },
        timeout);
}

bool WaitUntilFile(const std::string& path, const std::function<bool(const std::string&)>& holds,
                   std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    platform::UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (!watch || ::inotify_add_watch(watch.get(), folder.c_str(), IN_CREATE | IN_MODIFY) < 0)
        return false;
    // Watching first, then looking: a write between the two still wakes the poll.
    while (!holds(ReadFileBytes(path))) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd pfd{watch.get(), POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
        char events[4096];
        while (::read(watch.get(), events, sizeof events) > 0) {
        }
    }
    return true;
}
