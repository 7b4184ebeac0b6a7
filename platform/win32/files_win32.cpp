#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/files.h"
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

// Writes `bytes` to a new temporary file beside `target` and flushes it to disk.
SysError WriteTemporary(const std::string& target, std::string_view bytes, std::string& tmpPath) {
    static std::atomic<unsigned> counter{0};
    for (;;) {
        tmpPath = target + ".tmp" + std::to_string(::GetCurrentProcessId()) + "_" +
                  std::to_string(counter++);
        UniqueHandle file(::CreateFileA(tmpPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            const SysError error = LastError();
            if (error == ERROR_FILE_EXISTS) continue;
            return error;
        }
        SysError error = WriteAll(file.get(), bytes);
        if (!error && !::FlushFileBuffers(file.get())) error = LastError();
        if (!::CloseHandle(file.release()) && !error) error = LastError();
        if (error) ::DeleteFileA(tmpPath.c_str());
        return error;
    }
}

}  // namespace

bool FileExists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

SysError LoadFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    // A folder cannot be opened as a file at all: say what it is rather than "access denied".
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return ERROR_BAD_FILE_TYPE;
    // Others may read it meanwhile, not write it.
    UniqueHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return LastError();
    // A device or a pipe under the name is no settings file, and may never end.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) return ERROR_BAD_FILE_TYPE;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size)) return LastError();
    if (static_cast<std::uint64_t>(size.QuadPart) > kLoadFileMaxBytes) return ERROR_FILE_TOO_LARGE;
    // One byte more than the limit tells a file that grew past it since its size was asked.
    std::string content(kLoadFileMaxBytes + 1, '\0');
    std::size_t read = 0;
    while (read < content.size()) {
        DWORD n = 0;
        if (!::ReadFile(file.get(), content.data() + read,
                        static_cast<DWORD>(content.size() - read), &n, nullptr))
            return LastError();
        if (n == 0) break;
        read += n;
    }
    if (read > kLoadFileMaxBytes) return ERROR_FILE_TOO_LARGE;
    content.resize(read);
    bytes = std::move(content);
    return 0;
}

SysError SaveFileReplacing(const std::string& path, std::string_view bytes) {
    std::string tmp;
    if (SysError error = WriteTemporary(path, bytes, tmp)) return error;
    if (!::MoveFileExA(tmp.c_str(), path.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const SysError error = LastError();
        ::DeleteFileA(tmp.c_str());
        return error;
    }
    return 0;
}

SysError CreateFolders(const std::string& dir) {
    std::string path = dir;
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    if (::CreateDirectoryA(path.c_str(), nullptr)) return 0;
    const SysError error = LastError();
    if (error == ERROR_ALREADY_EXISTS) return FolderExists(path) ? 0 : error;
    const auto cut = path.find_last_of("\\/");
    if (error != ERROR_PATH_NOT_FOUND || cut == std::string::npos || cut == 0) return error;
    if (CreateFolders(path.substr(0, cut)) != 0) return error;
    if (::CreateDirectoryA(path.c_str(), nullptr)) return 0;
    const SysError again = LastError();
    return again == ERROR_ALREADY_EXISTS && FolderExists(path) ? 0 : again;
}

}  // namespace platform
