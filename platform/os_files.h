#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/sys_error.h"

// The system calls behind files.h, one file per OS; the rules built on them are portable.
namespace platform::os {

// An open file being read from its start; closes on destruction.
class FileReader {
  public:
    virtual ~FileReader() = default;
    // The size the file had when it was opened.
    virtual std::uint64_t Size() const = 0;
    // Reads up to `room` bytes into `into`; `got` 0 at the end of the file.
    [[nodiscard]] virtual SysError Read(char* into, std::size_t room, std::size_t& got) = 0;
};

// Opens a regular file (or a link to one) to read, never waiting on what it opens; anything else
// is refused with the code files.h names for it.
std::unique_ptr<FileReader> OpenToRead(const std::string& path, SysError& error);

// The system's code for "larger than allowed" (EFBIG, ERROR_FILE_TOO_LARGE).
SysError FileTooLargeError();

// Creates `path` new, writes all of `bytes`, flushes them to the disk itself and closes it.
// `nameTaken` when something has the name already; a file that was created stays on failure.
[[nodiscard]] SysError WriteNewFile(const std::string& path, std::string_view bytes,
                                    bool& nameTaken);

// Renames `from` to `to`, replacing what `to` names.
[[nodiscard]] SysError RenameReplacing(const std::string& from, const std::string& to);

// Creates the one folder `path` (on POSIX open to its owner alone); 0 when it is a folder
// already. `parentMissing` when the folder above it does not exist.
[[nodiscard]] SysError MakeFolder(const std::string& path, bool& parentMissing);

// The characters that separate a path's folders.
std::string_view PathDelimiters();

void RemoveFile(const std::string& path);

// This process's number, which tells its temporary files from another's.
unsigned long ProcessId();

}  // namespace platform::os
