#include <windows.h>

#include <algorithm>
#include <system_error>

#include "platform/file_growth.h"

namespace platform {
namespace {

// The folder's change notification: Windows tells changes of a folder's entries, not of one file.
class FolderChangeFileGrowth final : public FileGrowth {
  public:
    explicit FolderChangeFileGrowth(const std::string& path) : path_(path) {
        const std::size_t slash = path.find_last_of("/\\");
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        change_ = ::FindFirstChangeNotificationA(
            folder.c_str(), FALSE,
            FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_FILE_NAME);
        if (change_ == INVALID_HANDLE_VALUE)
            throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                                    "watching " + path);
        size_ = Size();
    }
    ~FolderChangeFileGrowth() override { ::FindCloseChangeNotification(change_); }
    FolderChangeFileGrowth(const FolderChangeFileGrowth&) = delete;
    FolderChangeFileGrowth& operator=(const FolderChangeFileGrowth&) = delete;

    bool Wait(std::chrono::milliseconds timeout) override {
        // The folder tells of a file's growth only once the system has written it out, which for
        // a file held open may be seconds later: its size is looked at now and then as well.
        constexpr std::chrono::milliseconds kSizeLook(100);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            const DWORD wait = static_cast<DWORD>(std::clamp(left, {}, kSizeLook).count());
            const DWORD result = ::WaitForSingleObject(change_, wait);
            // Armed again for the next change; one wake-up covers every change so far.
            if (result == WAIT_OBJECT_0) ::FindNextChangeNotification(change_);
            const long long size = Size();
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
    HANDLE change_ = INVALID_HANDLE_VALUE;
    long long size_ = -1;
};

}  // namespace

std::unique_ptr<FileGrowth> WatchFileGrowth(const std::string& path) {
    return std::make_unique<FolderChangeFileGrowth>(path);
}

}  // namespace platform
