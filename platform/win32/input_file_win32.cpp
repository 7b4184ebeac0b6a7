#include <windows.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/input_file.h"
#include "platform/win32/unique_handle.h"

namespace platform {
namespace {

// The last bytes read, compared with what the file holds there now: a log's lines carry their
// times, so a file written anew differs in them even where its length caught up.
constexpr std::size_t kTailBytes = 64;

[[noreturn]] void Fail(const std::string& path) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), path);
}

// ReadFile's raw bytes: no line-end translation, no end of input at Ctrl-Z.
std::size_t ReadSome(HANDLE handle, std::span<char> into, const std::string& name) {
    DWORD got = 0;
    const DWORD room = static_cast<DWORD>(std::min<std::size_t>(into.size(), INT_MAX));
    if (::ReadFile(handle, into.data(), room, &got, nullptr)) return got;
    // A pipe whose writer has gone has ended.
    if (::GetLastError() == ERROR_BROKEN_PIPE) return 0;
    Fail(name);
}

class StandardInput final : public InputFile {
  public:
    std::size_t Read(std::span<char> into) override {
        const std::size_t got = ReadSome(::GetStdHandle(STD_INPUT_HANDLE), into, "<stdin>");
        position_ += got;
        return got;
    }
    Change Check() override { return Change::None; }
    void Restart() override {}
    std::uint64_t Position() const override { return position_; }

  private:
    std::uint64_t position_ = 0;
};

class DiskFile final : public InputFile {
  public:
    explicit DiskFile(std::string path) : path_(std::move(path)) { Restart(); }

    std::size_t Read(std::span<char> into) override {
        const std::size_t got = ReadSome(file_.get(), into, path_);
        if (got > 0 && !tail_.empty()) rewritten_ = rewritten_ || !TailStillThere();
        position_ += got;
        const std::size_t keep = std::min(got, kTailBytes);
        tail_.append(into.data() + got - keep, keep);
        if (tail_.size() > kTailBytes) tail_.erase(0, tail_.size() - kTailBytes);
        return got;
    }

    Change Check() override {
        const auto atPath = Identity(path_);
        if (!atPath)
            return ::GetFileAttributesA(path_.c_str()) == INVALID_FILE_ATTRIBUTES ? Change::Removed
                                                                                  : Change::None;
        BY_HANDLE_FILE_INFORMATION opened{};
        if (!::GetFileInformationByHandle(file_.get(), &opened)) return Change::None;
        if (*atPath != IndexOf(opened)) return Change::Replaced;
        const std::uint64_t size =
            static_cast<std::uint64_t>(opened.nFileSizeHigh) << 32 | opened.nFileSizeLow;
        if (size < position_) return Change::Shrank;
        return rewritten_ ? Change::Rewritten : Change::None;
    }

    void Restart() override {
        // Shared every way: the capture writes the log meanwhile, and may rename or remove it.
        UniqueHandle file(::CreateFileA(path_.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) Fail(path_);
        file_ = std::move(file);
        position_ = 0;
        tail_.clear();
        rewritten_ = false;
    }

    std::uint64_t Position() const override { return position_; }

  private:
    using Index = std::pair<DWORD, std::uint64_t>;
    static Index IndexOf(const BY_HANDLE_FILE_INFORMATION& info) {
        return {info.dwVolumeSerialNumber,
                static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
    }
    static std::optional<Index> Identity(const std::string& path) {
        UniqueHandle file(::CreateFileA(path.c_str(), 0,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        BY_HANDLE_FILE_INFORMATION info{};
        if (!file || !::GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
        return IndexOf(info);
    }

    // Reads the tail's place again, then puts the read position back where it was.
    bool TailStillThere() {
        std::string now(tail_.size(), '\0');
        OVERLAPPED at{};
        const std::uint64_t from = position_ - tail_.size();
        at.Offset = static_cast<DWORD>(from & 0xFFFFFFFF);
        at.OffsetHigh = static_cast<DWORD>(from >> 32);
        DWORD got = 0;
        const bool read =
            ::ReadFile(file_.get(), now.data(), static_cast<DWORD>(now.size()), &got, &at);
        LARGE_INTEGER back{};
        back.QuadPart = static_cast<LONGLONG>(position_);
        ::SetFilePointerEx(file_.get(), back, nullptr, FILE_BEGIN);
        return read && got == now.size() && now == tail_;
    }

    std::string path_;
    UniqueHandle file_;
    std::uint64_t position_ = 0;
    std::string tail_;
    bool rewritten_ = false;
};

}  // namespace

std::unique_ptr<InputFile> OpenInputFile(const std::string& path) {
    if (path == "-") return std::make_unique<StandardInput>();
    return std::make_unique<DiskFile>(path);
}

}  // namespace platform
