#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/files.h"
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

// Writes `bytes` to a new temporary file beside `target` and flushes it to disk.
SysError WriteTemporary(const std::string& target, std::string_view bytes, std::string& tmpPath) {
    static std::atomic<unsigned> counter{0};
    for (;;) {
        tmpPath = target + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(counter++);
        UniqueFd fd(::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd) {
            if (errno == EEXIST) continue;
            return LastError();
        }
        SysError error = WriteAll(fd.get(), bytes);
        if (!error && ::fsync(fd.get()) != 0) error = LastError();
        // Closed by hand: on some filesystems a failed close is the only sign of a lost write.
        if (::close(fd.release()) != 0 && !error) error = LastError();
        if (error) ::unlink(tmpPath.c_str());
        return error;
    }
}

}  // namespace

bool FolderExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

SysError LoadFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    // Looked at before the open as well: opening a serial device raises its modem lines.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return LastError();
    if (!S_ISREG(info.st_mode)) return EINVAL;
    // Non-blocking, so that a fifo put in its place since never waits for a writer.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) return LastError();
    if (::fstat(fd.get(), &info) != 0) return LastError();
    if (!S_ISREG(info.st_mode)) return EINVAL;
    if (static_cast<std::uintmax_t>(info.st_size) > kLoadFileMaxBytes) return EFBIG;
    // One byte more than the limit tells a file that grew past it since the fstat.
    std::string content(kLoadFileMaxBytes + 1, '\0');
    std::size_t size = 0;
    while (size < content.size()) {
        const ssize_t n = ::read(fd.get(), content.data() + size, content.size() - size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return LastError();
        }
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
    }
    if (size > kLoadFileMaxBytes) return EFBIG;
    content.resize(size);
    bytes = std::move(content);
    return 0;
}

SysError SaveFileReplacing(const std::string& path, std::string_view bytes) {
    std::string tmp;
    if (SysError error = WriteTemporary(path, bytes, tmp)) return error;
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const SysError error = LastError();
        ::unlink(tmp.c_str());
        return error;
    }
    return 0;
}

SysError CreateFolders(const std::string& dir) {
    std::string path = dir;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (::mkdir(path.c_str(), 0700) == 0) return 0;
    const SysError error = LastError();
    if (error == EEXIST) return FolderExists(path) ? 0 : error;
    const auto cut = path.rfind('/');
    if (error != ENOENT || cut == std::string::npos || cut == 0) return error;
    if (CreateFolders(path.substr(0, cut)) != 0) return error;
    if (::mkdir(path.c_str(), 0700) == 0) return 0;
    const SysError again = LastError();  // another process may have made it meanwhile
    return again == EEXIST && FolderExists(path) ? 0 : again;
}

}  // namespace platform
