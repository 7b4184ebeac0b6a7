#include <windows.h>

#include <system_error>

#include "platform/file_growth.h"

namespace platform {
namespace {

// The folder's change notification: Windows tells changes of a folder's entries, not of one file.
class FolderChangeFileGrowth final : public FileGrowth {
  public:
    explicit FolderChangeFileGrowth(const std::string& path) {
        const std::size_t slash = path.find_last_of("/\\");
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        change_ = ::FindFirstChangeNotificationA(
            folder.c_str(), FALSE,
            FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_FILE_NAME);
        if (change_ == INVALID_HANDLE_VALUE)
            throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                                    "watching " + path);
    }
    ~FolderChangeFileGrowth() override { ::FindCloseChangeNotification(change_); }
    FolderChangeFileGrowth(const FolderChangeFileGrowth&) = delete;
    FolderChangeFileGrowth& operator=(const FolderChangeFileGrowth&) = delete;

    bool Wait(std::chrono::milliseconds timeout) override {
        if (::WaitForSingleObject(change_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
            return false;
        // Armed again for the next change; one wake-up covers every change so far.
        ::FindNextChangeNotification(change_);
        return true;
    }

  private:
    HANDLE change_ = INVALID_HANDLE_VALUE;
};

}  // namespace

std::unique_ptr<FileGrowth> WatchFileGrowth(const std::string& path) {
    return std::make_unique<FolderChangeFileGrowth>(path);
}

}  // namespace platform
