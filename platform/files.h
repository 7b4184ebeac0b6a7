#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/sys_error.h"

namespace platform {

// True when `path` names an existing file; a folder does not count.
bool FileExists(const std::string& path);
// True when `path` names an existing folder (or a link to one).
bool FolderExists(const std::string& path);

// The largest file LoadFile reads: a settings file is a few dozen bytes.
inline constexpr std::size_t kLoadFileMaxBytes = 64 * 1024;

// Reads the whole of a regular file (or a link to one) of at most kLoadFileMaxBytes into `bytes`;
// others may read it meanwhile and, where the system can forbid it, not write it. It never waits
// on what it opens, and its cost follows the file's size:
// - a fifo, socket, device, folder or other file that is not a regular one, or a link to one, is
//   refused without a byte read and without waiting for a writer or a carrier: EINVAL on POSIX
//   (as the kernel's own whole-file reader answers), ERROR_BAD_FILE_TYPE on Windows;
// - a larger file, or one that grows past the limit while it is read, is refused: EFBIG on POSIX,
//   ERROR_FILE_TOO_LARGE on Windows;
// - any other failure keeps the system's code.
// On failure `bytes` holds nothing of the file.
[[nodiscard]] SysError LoadFile(const std::string& path, std::string& bytes);

// Writes the file whole or not at all: a temporary file beside it, flushed to disk, then renamed
// over `path`.
[[nodiscard]] SysError SaveFileReplacing(const std::string& path, std::string_view bytes);

// Creates the folder `dir` and the missing folders above it (on POSIX open to their owner alone:
// they hold the user's own settings and captures); 0 when `dir` is a folder already.
[[nodiscard]] SysError CreateFolders(const std::string& dir);

}  // namespace platform
