#pragma once
#include "platform/posix/unique_fd.h"

namespace platform {

// SIGINT, SIGTERM and SIGHUP (Ctrl-C, kill, log-out) would end the program on the spot and lose
// its running captures. These are blocked instead and arrive as a readable descriptor, so the
// program can close the way its window does. Construct it before any thread starts: threads
// inherit the blocked set, and a thread that did not would take the signal's default action.
class TerminationSignals {
  public:
    // The signals stay blocked afterwards: one that comes while the program ends must not end
    // it half-way.
    TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Readable while a signal waits; -1 when none could be opened (the signals then keep their
    // default action).
    int Fd() const { return fd_.get(); }
    // Takes every waiting signal; the number of the last one, 0 when none waited.
    int Take();

  private:
    UniqueFd fd_;
};

}  // namespace platform
