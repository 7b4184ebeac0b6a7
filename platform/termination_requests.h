#pragma once
#include <functional>
#include <memory>

namespace platform {

// Ctrl-C, kill, log-out or closing the console would end the program on the spot and lose its
// running captures. They are taken instead as requests, so the program can close the way its
// window does. Construct it before any thread starts: on POSIX the signals are blocked, threads
// inherit the blocked set, and a thread that did not would take the signal's default action.
// The requests stay taken until the object goes: one that comes while the program ends must not
// end it half-way. On POSIX a file-size limit, too, fails the write past it instead of ending
// the program.
class TerminationRequests {
  public:
    TerminationRequests();
    ~TerminationRequests();
    TerminationRequests(const TerminationRequests&) = delete;
    TerminationRequests& operator=(const TerminationRequests&) = delete;

    struct State;

  private:
    friend class TerminationWatch;
    std::unique_ptr<State> state_;
};

// While it lives, calls `onRequest` on a thread of its own for each request that comes.
class TerminationWatch {
  public:
    TerminationWatch(TerminationRequests& requests, std::function<void()> onRequest);
    ~TerminationWatch();
    TerminationWatch(const TerminationWatch&) = delete;
    TerminationWatch& operator=(const TerminationWatch&) = delete;

    struct Watcher;

  private:
    std::unique_ptr<Watcher> watcher_;
};

}  // namespace platform
