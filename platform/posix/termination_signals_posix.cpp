#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "platform/posix/termination_signals.h"

namespace platform {
namespace {

sigset_t TheSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signal);
    return set;
}

}  // namespace

TerminationSignals::TerminationSignals() {
    const sigset_t set = TheSignals();
    fd_.reset(::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC));
    if (fd_) ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int TerminationSignals::Take() {
    int last = 0;
    signalfd_siginfo info{};
    while (fd_ && ::read(fd_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        last = static_cast<int>(info.ssi_signo);
    return last;
}

}  // namespace platform
