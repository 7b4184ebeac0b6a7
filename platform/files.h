#pragma once
#include <string>
#include <string_view>

#include "platform/sys_error.h"

namespace platform {

// True when `path` names an existing file; a folder does not count.
bool FileExists(const std::string& path);

SysError LoadFile(const std::string& path, std::string& bytes);

// Writes the file whole or not at all: a temporary file beside it, flushed to disk, then renamed
// over `path`.
SysError SaveFileReplacing(const std::string& path, std::string_view bytes);

}  // namespace platform
