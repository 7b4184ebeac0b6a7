#include <windows.h>

#include <stdexcept>

#include "support/system_failures.h"

namespace testsupport {

platform::SysError NoSuchFileCode() {
    return ERROR_FILE_NOT_FOUND;
}
platform::SysError NoSuchFolderCode() {
    return ERROR_PATH_NOT_FOUND;
}
platform::SysError FolderNameTakenCode() {
    return ERROR_ALREADY_EXISTS;
}

// Held for writing with no sharing, as an editor saving it would.
UnreadableFile::UnreadableFile(const std::string& path)
    : handle_(reinterpret_cast<std::intptr_t>(::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                                            nullptr))) {
    if (reinterpret_cast<HANDLE>(handle_) == INVALID_HANDLE_VALUE)
        throw std::runtime_error("CreateFileA");
}

UnreadableFile::~UnreadableFile() {
    ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

platform::SysError UnreadableFile::Code() {
    return ERROR_SHARING_VIOLATION;
}

}  // namespace testsupport
