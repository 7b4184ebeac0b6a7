#pragma once
#include <chrono>
#include <string>

#include "platform/posix/unique_fd.h"

namespace platform {

// Opens a new pty master in packet mode, with `extraFlags` (such as O_NONBLOCK) besides
// O_RDWR | O_NOCTTY | O_CLOEXEC, and names its slave. Throws std::system_error.
UniqueFd OpenPacketModePtyMaster(int extraFlags, std::string& slavePath);

// Waits on a pty master in packet mode (TIOCPKT) until a status packet carries any of `bits`
// (TIOCPKT_FLUSHREAD, TIOCPKT_NOSTOP, ...): how the master side learns what a program did to the
// slave. Data packets are read and passed over. False on timeout.
bool WaitForPacketStatus(int masterFd, int bits, std::chrono::milliseconds timeout);

}  // namespace platform
