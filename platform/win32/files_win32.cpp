#include <windows.h>

#include <string>

#include "platform/files.h"
#include "platform/os_files.h"
#include "platform/win32/last_error.h"
#include "platform/win32/unique_handle.h"

namespace platform {
namespace {

SysError WriteAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
            return LastError();
        if (written == 0) return ERROR_HANDLE_DISK_FULL;
        bytes.remove_prefix(written);
    }
    return 0;
}

class Win32FileReader final : public os::FileReader {
  public:
    Win32FileReader(UniqueHandle file, std::uint64_t size) : file_(std::move(file)), size_(size) {}

    std::uint64_t Size() const override { return size_; }

    SysError Read(char* into, std::size_t room, std::size_t& got) override {
        DWORD n = 0;
        if (!::ReadFile(file_.get(), into, static_cast<DWORD>(room), &n, nullptr))
            return LastError();
        got = n;
        return 0;
    }

  private:
    UniqueHandle file_;
    std::uint64_t size_;
};

}  // namespace

bool FileExists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

namespace os {

std::unique_ptr<FileReader> OpenToRead(const std::string& path, SysError& error) {
    // A folder cannot be opened as a file at all: say what it is rather than "access denied".
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    error = ERROR_BAD_FILE_TYPE;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return nullptr;
    // Others may read it meanwhile, not write it.
    UniqueHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        error = LastError();
        return nullptr;
    }
    // A device or a pipe under the name is no settings file, and may never end.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) return nullptr;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size)) {
        error = LastError();
        return nullptr;
    }
    error = 0;
    return std::make_unique<Win32FileReader>(std::move(file),
                                             static_cast<std::uint64_t>(size.QuadPart));
}

SysError FileTooLargeError() {
    return ERROR_FILE_TOO_LARGE;
}

SysError WriteNewFile(const std::string& path, std::string_view bytes, bool& nameTaken) {
    UniqueHandle file(::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const SysError error = LastError();
        nameTaken = error == ERROR_FILE_EXISTS;
        return error;
    }
    nameTaken = false;
    SysError error = WriteAll(file.get(), bytes);
    if (!error && !::FlushFileBuffers(file.get())) error = LastError();
    if (!::CloseHandle(file.release()) && !error) error = LastError();
    return error;
}

SysError RenameReplacing(const std::string& from, const std::string& to) {
    return ::MoveFileExA(from.c_str(), to.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : LastError();
}

SysError MakeFolder(const std::string& path, bool& parentMissing) {
    parentMissing = false;
    if (::CreateDirectoryA(path.c_str(), nullptr)) return 0;
    const SysError error = LastError();
    parentMissing = error == ERROR_PATH_NOT_FOUND;
    return error == ERROR_ALREADY_EXISTS && FolderExists(path) ? 0 : error;
}

std::string_view PathDelimiters() {
    return "\\/";
}

void RemoveFile(const std::string& path) {
    ::DeleteFileA(path.c_str());
}

unsigned long ProcessId() {
    return ::GetCurrentProcessId();
}

}  // namespace os
}  // namespace platform
