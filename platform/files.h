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

// Like SaveFileReplacing, but never replaces a file: saves as stem + ext, or, when that is taken,
// stem + "_2" + ext, "_3", and so on. `savedPath` receives the name used.
SysError SaveFileAsNew(const std::string& stem, const std::string& ext, std::string_view bytes,
                       std::string& savedPath);

}  // namespace platform
