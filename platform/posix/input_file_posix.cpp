#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/input_file.h"
#include "platform/posix/unique_fd.h"

namespace platform {
namespace {

// The last bytes read, compared with what the file holds there now: a log's lines carry their
// times, so a file written anew differs in them even where its length caught up.
constexpr std::size_t kTailBytes = 64;

[[noreturn]] void Fail(const std::string& path) {
    throw std::system_error(errno, std::generic_category(), path);
}

class StandardInput final : public InputFile {
  public:
    std::size_t Read(std::span<char> into) override {
        for (;;) {
            const ssize_t n = ::read(STDIN_FILENO, into.data(), into.size());
            if (n >= 0) {
                position_ += static_cast<std::size_t>(n);
                return static_cast<std::size_t>(n);
            }
            if (errno != EINTR) Fail("<stdin>");
        }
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
        for (;;) {
            const ssize_t n = ::read(fd_.get(), into.data(), into.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) Fail(path_);
            const auto got = static_cast<std::size_t>(n);
            // Compared after the read, so that whoever watches the file's reads sees this one
            // first.
            if (got > 0 && !tail_.empty()) rewritten_ = rewritten_ || !TailStillThere();
            position_ += got;
            const std::size_t keep = std::min(got, kTailBytes);
            tail_.append(into.data() + got - keep, keep);
            if (tail_.size() > kTailBytes) tail_.erase(0, tail_.size() - kTailBytes);
            return got;
        }
    }

    Change Check() override {
        struct stat atPath {};
        if (::stat(path_.c_str(), &atPath) != 0)
            return errno == ENOENT || errno == ENOTDIR ? Change::Removed : Change::None;
        struct stat opened {};
        if (::fstat(fd_.get(), &opened) != 0) return Change::None;
        if (atPath.st_dev != opened.st_dev || atPath.st_ino != opened.st_ino)
            return Change::Replaced;
        if (static_cast<std::uint64_t>(opened.st_size) < position_) return Change::Shrank;
        return rewritten_ ? Change::Rewritten : Change::None;
    }

    void Restart() override {
        platform::UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd) Fail(path_);
        fd_ = std::move(fd);
        position_ = 0;
        tail_.clear();
        rewritten_ = false;
    }

    std::uint64_t Position() const override { return position_; }

  private:
    bool TailStillThere() const {
        std::string now(tail_.size(), '\0');
        const ssize_t n = ::pread(fd_.get(), now.data(), now.size(),
                                  static_cast<off_t>(position_ - tail_.size()));
        return n == static_cast<ssize_t>(now.size()) && now == tail_;
    }

    std::string path_;
    platform::UniqueFd fd_;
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
