#include <windows.h>

#include "platform/thread_priority.h"

namespace platform {

// The top of the normal priority class: ahead of every ordinary thread, still below the
// real-time class the system's own work may use. Refused, nothing changes.
void PreferPromptWakeUps() {
    (void)::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
}

}  // namespace platform
