#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/file_growth.h"
#include "platform/posix/unique_fd.h"

namespace platform {
namespace {

class InotifyFileGrowth final : public FileGrowth {
  public:
    explicit InotifyFileGrowth(const std::string& path)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (!fd_) throw std::system_error(errno, std::system_category(), "inotify_init1");
        if (::inotify_add_watch(fd_.get(), path.c_str(),
                                IN_MODIFY | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF) < 0)
            throw std::system_error(errno, std::system_category(), "watching " + path);
    }

    bool Wait(std::chrono::milliseconds timeout) override {
        pollfd pfd{fd_.get(), POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(timeout.count())) <= 0) return false;
        // Empty the queue: one wake-up covers every write so far.
        alignas(inotify_event) char events[4096];
        while (::read(fd_.get(), events, sizeof events) > 0) {
        }
        return true;
    }

  private:
    platform::UniqueFd fd_;
};

}  // namespace

std::unique_ptr<FileGrowth> WatchFileGrowth(const std::string& path) {
    return std::make_unique<InotifyFileGrowth>(path);
}

}  // namespace platform
