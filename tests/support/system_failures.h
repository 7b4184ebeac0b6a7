#pragma once
#include <cstdint>
#include <string>

#include "platform/sys_error.h"

// Failures that tests provoke, made and numbered as this system does it (one file per OS).
namespace testsupport {

// Opening a file that does not exist.
platform::SysError NoSuchFileCode();
// Creating a file in a folder that does not exist.
platform::SysError NoSuchFolderCode();
// Creating a folder whose name a file already has.
platform::SysError FolderNameTakenCode();

// While it lives, `path` is a file that exists but that cannot be read: a socket on POSIX, a
// file that another program holds open for writing on Windows.
class UnreadableFile {
  public:
    explicit UnreadableFile(const std::string& path);
    ~UnreadableFile();
    UnreadableFile(const UnreadableFile&) = delete;
    UnreadableFile& operator=(const UnreadableFile&) = delete;

    // What opening it fails with.
    static platform::SysError Code();

  private:
    std::intptr_t handle_;
};

}  // namespace testsupport
