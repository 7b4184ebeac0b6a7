#pragma once
#include <chrono>
#include <memory>
#include <string>

namespace platform {

// Tells when a file that is being written may have grown: a wait on the system's file-change
// event (on Windows, which reports a held file's growth late, also a look at its size every
// 100 ms).
class FileGrowth {
  public:
    virtual ~FileGrowth() = default;
    // Waits until the file was written to (or replaced, or removed), `timeout` passed, or a
    // signal arrived. True when the file may have changed: on Windows the event is a change of
    // some file in its folder, or a new size of this one.
    virtual bool Wait(std::chrono::milliseconds timeout) = 0;
};

// Watches `path`; throws std::system_error when it cannot be watched.
std::unique_ptr<FileGrowth> WatchFileGrowth(const std::string& path);

}  // namespace platform
