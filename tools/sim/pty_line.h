#pragma once
#include <chrono>
#include <string>

#include "platform/posix/unique_fd.h"

namespace sim {

// A pseudo-terminal standing in for a K-line: the simulator writes into the master, a capture
// program opens SlavePath(). The slave is put in raw mode here, because some capture programs
// never set the line up themselves and would otherwise get cooked, echoed input. The simulator
// keeps the slave open too, so that the setting outlives each capture program's open and close.
class PtyLine {
  public:
    PtyLine();  // throws std::system_error
    const std::string& SlavePath() const { return slavePath_; }
    int MasterFd() const { return master_.get(); }

    // Waits until a reader has discarded the slave's input (as a capture does when it opens the
    // port), so that what is written from then on reaches it. False on timeout.
    bool WaitUntilReaderFlushed(std::chrono::milliseconds timeout) const;

  private:
    std::string slavePath_;  // before master_: the master's opening names it
    platform::UniqueFd master_;
    platform::UniqueFd slave_;
};

}  // namespace sim
