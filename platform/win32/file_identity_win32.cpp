#include "platform/win32/file_identity_win32.h"

#include <windows.h>
#include <io.h>

#include "platform/file_identity.h"
#include "platform/win32/unique_handle.h"

namespace platform {
namespace {

// The volume and the file's index on it, for a file on a disk (not a console or a pipe).
std::optional<FileIdentity> IdentityOf(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_DISK)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    return IdentityFromInformation(info);
}

}  // namespace

std::optional<FileIdentity> RegularFileAt(const std::string& path) {
    // Opened for neither reading nor writing, sharing everything: only to ask what it is.
    UniqueHandle file(::CreateFileA(path.c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) return std::nullopt;
    return IdentityOf(file.get());
}

std::optional<FileIdentity> RegularFileOf(std::FILE* stream) {
    return IdentityOf(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
}

}  // namespace platform
