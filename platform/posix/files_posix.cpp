#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/os_files.h"
#include "platform/posix/last_error.h"
#include "platform/posix/unique_fd.h"

namespace platform {
namespace {

SysError WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return LastError();
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

class PosixFileReader final : public os::FileReader {
  public:
    PosixFileReader(UniqueFd fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}

    std::uint64_t Size() const override { return size_; }

    SysError Read(char* into, std::size_t room, std::size_t& got) override {
        for (;;) {
            const ssize_t n = ::read(fd_.get(), into, room);
            if (n >= 0) {
                got = static_cast<std::size_t>(n);
                return 0;
            }
            if (errno != EINTR) return LastError();
        }
    }

  private:
    UniqueFd fd_;
    std::uint64_t size_;
};

}  // namespace

bool FolderExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

namespace os {

std::unique_ptr<FileReader> OpenToRead(const std::string& path, SysError& error) {
    // Looked at before the open as well: opening a serial device raises its modem lines.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        error = LastError();
        return nullptr;
    }
    error = EINVAL;
    if (!S_ISREG(info.st_mode)) return nullptr;
    // Non-blocking, so that a fifo put in its place since never waits for a writer.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd || ::fstat(fd.get(), &info) != 0) {
        error = LastError();
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) return nullptr;
    error = 0;
    return std::make_unique<PosixFileReader>(std::move(fd),
                                             static_cast<std::uint64_t>(info.st_size));
}

SysError FileTooLargeError() {
    return EFBIG;
}

SysError WriteNewFile(const std::string& path, std::string_view bytes, bool& nameTaken) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    nameTaken = !fd && errno == EEXIST;
    if (!fd) return LastError();
    SysError error = WriteAll(fd.get(), bytes);
    if (!error && ::fsync(fd.get()) != 0) error = LastError();
    // Closed by hand: on some filesystems a failed close is the only sign of a lost write.
    if (::close(fd.release()) != 0 && !error) error = LastError();
    return error;
}

SysError RenameReplacing(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : LastError();
}

SysError MakeFolder(const std::string& path, bool& parentMissing) {
    parentMissing = false;
    if (::mkdir(path.c_str(), 0700) == 0) return 0;
    const SysError error = LastError();
    parentMissing = error == ENOENT;
    return error == EEXIST && FolderExists(path) ? 0 : error;
}

std::string_view PathDelimiters() {
    return "/";
}

void RemoveFile(const std::string& path) {
    ::unlink(path.c_str());
}

unsigned long ProcessId() {
    return static_cast<unsigned long>(::getpid());
}

}  // namespace os
}  // namespace platform
