#include "capture/capture_log_writer.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "capture/capture_log_format.h"
#include "capture/log_file_name.h"

namespace {

using capture_log::kLineBreak;
// One append at most: a disk with a little room takes the log a piece at a time.
constexpr std::size_t kMaxAppend = 64 * 1024;

}  // namespace

CaptureLogWriter::~CaptureLogWriter() {
    StopSyncing();
}

platform::SysError CaptureLogWriter::Create(const std::string& stem, const std::string& ext) {
    platform::SysError error = 0;
    file_ = CreateLogFile(stem, ext, path_, error);
    if (!file_) return error;
    pending_.reserve(kMaxAppend);  // the lines of a normal capture pass through without allocating
    try {
        syncer_ = std::jthread([this](std::stop_token stop) { SyncEverySecond(stop); });
    } catch (const std::system_error&) {
        // No thread to spare: the log still reaches the disk when it is closed.
    }
    return 0;
}

void CaptureLogWriter::Add(std::string_view line, std::uint32_t nowMs) {
    const bool wasWaiting = WaitingBytes() > 0;
    pending_.append(line);
    pending_.append(kLineBreak);
    if (!wasWaiting) WriteWaiting(nowMs);
}

void CaptureLogWriter::Retry(std::uint32_t nowMs) {
    if (WaitingBytes() > 0 && nowMs - lastAttemptMs_ >= kRetryMs) WriteWaiting(nowMs);
}

void CaptureLogWriter::WriteWaiting(std::uint32_t nowMs) {
    lastAttemptMs_ = nowMs;
    while (written_ < pending_.size()) {
        std::string_view rest = std::string_view(pending_).substr(written_);
        if (rest.size() > kMaxAppend) {
            // Cut after the last whole line that fits; a single longer line goes whole.
            const std::size_t end = rest.rfind(kLineBreak, kMaxAppend - kLineBreak.size());
            const std::size_t cut = end != std::string_view::npos
                                        ? end + kLineBreak.size()
                                        : rest.find(kLineBreak) + kLineBreak.size();
            rest = rest.substr(0, cut);
        }
        if (platform::SysError error = file_->Append(rest)) {
            error_ = error;
            // Written lines go from the front now and then, not at every append: moving a large
            // backlog once per piece would cost its square.
            if (written_ > pending_.size() / 2) {
                pending_.erase(0, written_);
                written_ = 0;
            }
            return;
        }
        written_ += rest.size();
    }
    pending_.clear();
    written_ = 0;
    error_ = 0;
    MarkUnsynced();
}

void CaptureLogWriter::MarkUnsynced() {
    // The lock is taken once per sync period at most: later lines find the flag already set.
    if (syncPending_.exchange(true)) return;
    {
        std::lock_guard lock(syncMutex_);
        unsynced_ = true;
    }
    syncWake_.notify_one();
}

platform::SysError CaptureLogWriter::Finish() {
    if (!file_) return error_;
    WriteWaiting(lastAttemptMs_);
    if (error_) return error_;
    StopSyncing();
    const platform::SysError error = file_->Close();
    file_.reset();
    std::string().swap(pending_);
    return error;
}

std::uint64_t CaptureLogWriter::WaitingLines() const {
    const std::string_view waiting = std::string_view(pending_).substr(written_);
    std::uint64_t lines = 0;
    for (std::size_t at = waiting.find(kLineBreak); at != std::string_view::npos;
         at = waiting.find(kLineBreak, at + kLineBreak.size()))
        ++lines;
    return lines;
}

void CaptureLogWriter::SyncEverySecond(std::stop_token stop) {
    std::unique_lock lock(syncMutex_);
    for (;;) {
        if (!syncWake_.wait(lock, stop, [this] { return unsynced_; })) return;
        // Lines coming within the next second share this sync.
        syncWake_.wait_for(lock, stop, std::chrono::milliseconds(kSyncMs), [] { return false; });
        if (stop.stop_requested()) return;
        unsynced_ = false;
        syncPending_.store(false);
        lock.unlock();
        // A failed sync shows again in the close, which syncs too.
        (void)file_->Sync();
        lock.lock();
    }
}

void CaptureLogWriter::StopSyncing() {
    if (!syncer_.joinable()) return;
    syncer_.request_stop();
    syncer_.join();
}
