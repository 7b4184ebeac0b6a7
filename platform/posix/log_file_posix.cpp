#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/log_file.h"
#include "platform/posix/last_error.h"
#include "platform/posix/unique_fd.h"

namespace platform {
namespace {

class PosixLogFile final : public LogFile {
  public:
    explicit PosixLogFile(UniqueFd fd) : fd_(std::move(fd)) {}

    SysError Append(std::string_view bytes) override {
        if (!fd_) return EBADF;
        std::string_view rest = bytes;
        while (!rest.empty()) {
            const ssize_t n = ::write(fd_.get(), rest.data(), rest.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                const SysError error = LastError();
                // A part that did go out would leave half a line at the end of the file.
                if (rest.size() != bytes.size()) (void)::ftruncate(fd_.get(), size_);
                return error;
            }
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
        size_ += static_cast<off_t>(bytes.size());
        return 0;
    }

    SysError Sync() override {
        if (!fd_) return EBADF;
        return ::fdatasync(fd_.get()) == 0 ? 0 : LastError();
    }

    SysError Close() override {
        if (!fd_) return EBADF;
        SysError error = Sync();
        // Closed by hand: on some filesystems a failed close is the only sign of a lost write.
        if (::close(fd_.release()) != 0 && !error) error = LastError();
        return error;
    }

  private:
    UniqueFd fd_;
    off_t size_ = 0;  // what the file holds: the sum of the appends that succeeded
};

}  // namespace

std::unique_ptr<LogFile> CreateNewLogFile(const std::string& path, SysError& error,
                                          bool& nameTaken) {
    // O_EXCL: an existing file, or a link planted under the name, is never written through.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666));
    if (!fd) {
        error = LastError();
        nameTaken = error == EEXIST;
        return nullptr;
    }
    error = 0;
    nameTaken = false;
    return std::make_unique<PosixLogFile>(std::move(fd));
}

}  // namespace platform
