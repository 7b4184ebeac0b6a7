#include <pthread.h>
#include <sched.h>

#include "platform/thread_priority.h"

namespace platform {

// With the lowest real-time priority the thread preempts every ordinary thread the moment its
// byte or deadline comes, yet stays below the system's own real-time threads. It needs the
// privilege (root, CAP_SYS_NICE or an RLIMIT_RTPRIO); without it the call fails and nothing
// changes.
void PreferPromptWakeUps() {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

}  // namespace platform
