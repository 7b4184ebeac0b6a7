#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/sys_error.h"

namespace extcap {

// Where the capture's pcapng goes: the FIFO Wireshark made (Linux), its named pipe (Windows), or
// a plain file. Nothing is buffered here: each Write hands its bytes to the system in one call,
// so a program killed between two writes leaves whole blocks only.
class StreamFile {
  public:
    virtual ~StreamFile() = default;
    [[nodiscard]] virtual platform::SysError Write(std::string_view bytes) = 0;
};

// Opens `path` for writing (a plain file is created or emptied); nullptr and `error` on failure.
std::unique_ptr<StreamFile> OpenStreamFile(const std::string& path, platform::SysError& error);

}  // namespace extcap
