#include <fcntl.h>

#include <csignal>

#include "platform/posix/last_error.h"
#include "platform/posix/unique_fd.h"
#include "platform/posix/write_all.h"
#include "platform/stream_file.h"

namespace platform {
namespace {

class PosixStreamFile final : public StreamFile {
  public:
    explicit PosixStreamFile(UniqueFd fd) : fd_(std::move(fd)) {}
    SysError Write(std::string_view bytes) override {
        // A blocking write takes it all at once; only a signal may cut it short.
        return WriteAll(fd_.get(), bytes);
    }

  private:
    UniqueFd fd_;
};

}  // namespace

std::unique_ptr<StreamFile> OpenStreamFile(const std::string& path, SysError& error) {
    // A reader that goes (Wireshark closing its end) would otherwise end the program at the next
    // write, before it could close what it has open.
    std::signal(SIGPIPE, SIG_IGN);
    // Blocks until Wireshark opens its end of the FIFO, as it will.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd) {
        error = LastError();
        return nullptr;
    }
    error = 0;
    return std::make_unique<PosixStreamFile>(std::move(fd));
}

}  // namespace platform
