#include "support/read_tally.h"

void ReadTally::Add(std::uint32_t bytes) {
    std::lock_guard lock(mutex_);
    bytes_ += bytes;
    changed_.notify_all();
}

bool ReadTally::WaitForBytes(std::uint64_t bytes, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return bytes_ >= bytes; });
}
