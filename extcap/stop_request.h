#pragma once
#include <atomic>

namespace extcap {

// Clears `running` when the system asks the program to end: SIGTERM (how Wireshark stops a
// capture on Linux), SIGINT and SIGHUP; Ctrl-C and Ctrl-Break on Windows, where Wireshark ends
// the process outright instead. Writing to a reader that has gone then fails with an error
// rather than ending the program.
void ClearOnStopRequest(std::atomic<bool>& running);

}  // namespace extcap
