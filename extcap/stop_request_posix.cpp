#include <csignal>

#include "extcap/stop_request.h"

namespace extcap {
namespace {

std::atomic<bool>* target = nullptr;

extern "C" void OnStopSignal(int) {
    target->store(false);
}

}  // namespace

void ClearOnStopRequest(std::atomic<bool>& running) {
    static_assert(std::atomic<bool>::is_always_lock_free, "stored from a signal handler");
    target = &running;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted calls go on: the read under way ends at its own time, with its bytes.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace extcap
