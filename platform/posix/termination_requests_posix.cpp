#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <thread>

#include "platform/posix/termination_signals.h"
#include "platform/posix/unique_fd.h"
#include "platform/termination_requests.h"

namespace platform {

struct TerminationRequests::State {
    // A file-size limit (ulimit -f) then fails a write with EFBIG, which the capture survives as
    // it does a full disk, instead of ending the program mid-line.
    State() { ::signal(SIGXFSZ, SIG_IGN); }
    TerminationSignals signals;
};

// Polls the signals' descriptor beside a descriptor of its own that ends the watch.
struct TerminationWatch::Watcher {
    Watcher(TerminationSignals& signals, std::function<void()> onRequest)
        : stop(::eventfd(0, EFD_CLOEXEC)) {
        if (signals.Fd() < 0 || !stop) return;
        thread = std::thread([this, &signals, onRequest = std::move(onRequest)] {
            for (;;) {
                pollfd fds[] = {{stop.get(), POLLIN, 0}, {signals.Fd(), POLLIN, 0}};
                if (::poll(fds, 2, -1) < 0) continue;  // EINTR
                if (fds[0].revents) return;
                if (fds[1].revents && signals.Take() != 0) onRequest();
            }
        });
    }
    ~Watcher() {
        if (!thread.joinable()) return;
        const std::uint64_t one = 1;
        (void)!::write(stop.get(), &one, sizeof one);
        thread.join();
    }

    UniqueFd stop;
    std::thread thread;
};

TerminationRequests::TerminationRequests() : state_(std::make_unique<State>()) {}
TerminationRequests::~TerminationRequests() = default;

TerminationWatch::TerminationWatch(TerminationRequests& requests, std::function<void()> onRequest)
    : watcher_(std::make_unique<Watcher>(requests.state_->signals, std::move(onRequest))) {}
TerminationWatch::~TerminationWatch() = default;

}  // namespace platform
