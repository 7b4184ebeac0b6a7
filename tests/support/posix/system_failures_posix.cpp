#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "support/system_failures.h"

namespace testsupport {

platform::SysError NoSuchFileCode() {
    return ENOENT;
}
platform::SysError NoSuchFolderCode() {
    return ENOENT;
}
platform::SysError FolderNameTakenCode() {
    return EEXIST;
}

// A socket: a file that exists, but no regular file, so the reader refuses it unopened.
UnreadableFile::UnreadableFile(const std::string& path)
    : handle_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (handle_ < 0 || path.size() >= sizeof address.sun_path) throw std::runtime_error("socket");
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (::bind(static_cast<int>(handle_), reinterpret_cast<sockaddr*>(&address), sizeof address) !=
        0)
        throw std::runtime_error("bind");
}

UnreadableFile::~UnreadableFile() {
    ::close(static_cast<int>(handle_));
}

platform::SysError UnreadableFile::Code() {
    return EINVAL;
}

}  // namespace testsupport
