#include <io.h>
#include <windows.h>

#include <algorithm>
#include <system_error>

#include "decode/file_growth.h"

namespace decode {
namespace {

// A folder's change notification: closed with its own call, not CloseHandle.
struct ChangeNotification {
    HANDLE handle;
    ~ChangeNotification() {
        if (handle != INVALID_HANDLE_VALUE) ::FindCloseChangeNotification(handle);
    }
};

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\:");
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

class FolderFileGrowth final : public FileGrowth {
  public:
    explicit FolderFileGrowth(const std::string& path)
        : path_(path),
          change_{::FindFirstChangeNotificationA(FolderOf(path).c_str(), FALSE,
                                                 FILE_NOTIFY_CHANGE_SIZE |
                                                     FILE_NOTIFY_CHANGE_LAST_WRITE |
                                                     FILE_NOTIFY_CHANGE_FILE_NAME)} {
        if (change_.handle == INVALID_HANDLE_VALUE)
            throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                                    "watching " + path);
        size_ = Size();
    }

    bool Wait(std::chrono::milliseconds timeout) override {
        // While a writer holds the file open, NTFS may report its new size in the folder only
        // when the writer closes it: the notification covers a replaced or removed file, and
        // the size is looked at now and then for the appends it does not report.
        constexpr std::chrono::milliseconds kSizeLook(100);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            const DWORD wait = static_cast<DWORD>(std::clamp(left, {}, kSizeLook).count());
            const DWORD result = ::WaitForSingleObject(change_.handle, wait);
            const long long size = Size();
            if (result == WAIT_OBJECT_0) ::FindNextChangeNotification(change_.handle);
            if (result == WAIT_OBJECT_0 || size != size_) {
                size_ = size;
                return true;
            }
            if (left <= kSizeLook) return false;
        }
    }

  private:
    long long Size() const {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!::GetFileAttributesExA(path_.c_str(), GetFileExInfoStandard, &data)) return -1;
        return static_cast<long long>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    }

    std::string path_;
    ChangeNotification change_;
    long long size_ = -1;
};

}  // namespace

std::unique_ptr<FileGrowth> WatchFileGrowth(const std::string& path) {
    return std::make_unique<FolderFileGrowth>(path);
}

void ReadOnAfterEnd(std::FILE* file) {
    std::clearerr(file);
    // The C library also marks the descriptor as at its end, and reads nothing more from it
    // until it is moved: moved by nothing, to where it is.
    ::_lseeki64(::_fileno(file), 0, SEEK_CUR);
}

}  // namespace decode
