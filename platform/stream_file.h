#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/sys_error.h"

namespace platform {

// A stream another program reads as it is written: a FIFO (Linux), a named pipe "\\.\pipe\..."
// that exists already (Windows), or a plain file. Nothing is buffered here: each Write hands its
// bytes to the system in one call, so a program killed between two writes leaves whole blocks only.
class StreamFile {
  public:
    virtual ~StreamFile() = default;
    // 0, or the system's code; EPIPE (ERROR_NO_DATA) once the reader has gone, rather than the
    // end of the program.
    [[nodiscard]] virtual SysError Write(std::string_view bytes) = 0;
};

// Opens `path` for writing (a plain file is created or emptied); nullptr and `error` on failure.
std::unique_ptr<StreamFile> OpenStreamFile(const std::string& path, SysError& error);

}  // namespace platform
