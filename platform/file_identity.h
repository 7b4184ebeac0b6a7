#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace platform {

// Which file a name leads to: one device and inode, whatever the path, link or redirection that
// reaches it.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The regular file at `path`, links followed; nullopt when nothing is there, or it is a terminal,
// a pipe or another kind of file that reading and writing at once cannot harm.
std::optional<FileIdentity> RegularFileAt(const std::string& path);
// The same for an open stream, such as standard output redirected to a file.
std::optional<FileIdentity> RegularFileOf(std::FILE* stream);

}  // namespace platform
