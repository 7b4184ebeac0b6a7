#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/log_file.h"

// One capture's log on disk, written line by line as the capture goes. Each line reaches the
// file when it is added (a killed program loses none that was added); a thread of the writer's
// own puts the file on the disk itself a second after new lines came, so a power cut costs a
// second or two, and a silent line costs no wake-ups.
// When the disk refuses (full), lines wait in memory, in order, and go out at the next retry:
// the file holds whole lines only, always a prefix of the log.
class CaptureLogWriter {
  public:
    static constexpr std::uint32_t kRetryMs = 1000;
    static constexpr std::uint32_t kSyncMs = 1000;

    CaptureLogWriter() = default;
    ~CaptureLogWriter();  // stops syncing and closes whatever is open; lines not written are lost
    CaptureLogWriter(const CaptureLogWriter&) = delete;
    CaptureLogWriter& operator=(const CaptureLogWriter&) = delete;

    // Creates the log as stem + ext (or stem_2 + ext, ...); the system's code when the folder
    // cannot take it.
    [[nodiscard]] platform::SysError Create(const std::string& stem, const std::string& ext);
    const std::string& Path() const { return path_; }

    // Adds `line` and its CR LF, and writes it unless earlier lines are waiting for a retry.
    void Add(std::string_view line, std::uint32_t nowMs);
    // Writes the waiting lines when the retry time has come.
    void Retry(std::uint32_t nowMs);
    // Writes what waits and closes the file; 0 once the log is complete. On failure the file
    // stays open and the lines stay waiting, so Finish may be called again.
    [[nodiscard]] platform::SysError Finish();

    // The error of the last write that failed while lines still wait; 0 when nothing waits.
    platform::SysError Error() const { return error_; }
    std::uint64_t WaitingBytes() const { return pending_.size() - written_; }
    std::uint64_t WaitingLines() const;

  private:
    void WriteWaiting(std::uint32_t nowMs);
    void SyncEverySecond(std::stop_token stop);
    void StopSyncing();
    void MarkUnsynced();

    std::unique_ptr<platform::LogFile> file_;
    std::string path_;
    std::string pending_;  // lines not yet in the file start at written_
    std::size_t written_ = 0;
    platform::SysError error_ = 0;
    std::uint32_t lastAttemptMs_ = 0;

    std::mutex syncMutex_;
    std::condition_variable_any syncWake_;
    bool unsynced_ = false;  // lines went to the file since the last sync; under syncMutex_
    std::atomic<bool> syncPending_{false};  // the syncer has been told, no need to lock again
    std::jthread syncer_;
};
