#pragma once
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/posix/unique_fd.h"

// A fresh pseudo-terminal pair: the program under test opens SlavePath(), the test writes what
// the "line" carries into the master. The master is in packet mode so the test can see, as an
// event, the moment the slave is put into raw mode.
class PtyPair {
  public:
    PtyPair();
    const std::string& SlavePath() const { return slavePath_; }
    int MasterFd() const { return master_.get(); }

    // Waits until the other side has switched the slave's XON/XOFF off, which the capture does
    // when it configures the line. False on timeout.
    bool WaitUntilConfigured(std::chrono::milliseconds timeout);
    // True while the slave still has the canonical line a pty is born with: nobody configured it.
    bool StillUnconfigured() const;

    void Write(std::span<const std::uint8_t> bytes);
    void WriteByte(std::uint8_t byte) { Write(std::span(&byte, 1)); }
    // Closes the master: the slave sees a hang-up.
    void CloseMaster() { master_.reset(); }

  private:
    std::string slavePath_;  // before master_: the master's opening names it
    platform::UniqueFd master_;
};

// Sleeps until `deadline` on the monotonic clock: paces the bytes a test puts on the line.
void SleepUntil(std::chrono::steady_clock::time_point deadline);

// Writes `frames` with `pause` between the bytes of a frame and `gap` after each frame, on
// absolute deadlines.
void WriteFrames(PtyPair& pty, const std::vector<std::vector<std::uint8_t>>& frames,
                 std::chrono::milliseconds pause, std::chrono::milliseconds gap);
