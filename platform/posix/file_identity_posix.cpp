#include <sys/stat.h>

#include "platform/file_identity.h"

namespace platform {
namespace {

std::optional<FileIdentity> IfRegular(const struct stat& info) {
    if (!S_ISREG(info.st_mode)) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace

std::optional<FileIdentity> RegularFileAt(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return IfRegular(info);
}

std::optional<FileIdentity> RegularFileOf(std::FILE* stream) {
    struct stat info {};
    if (::fstat(::fileno(stream), &info) != 0) return std::nullopt;
    return IfRegular(info);
}

}  // namespace platform
