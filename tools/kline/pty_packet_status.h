#pragma once
#include <chrono>

namespace kline {

// Waits on a pty master in packet mode (TIOCPKT) until a status packet carries any of `bits`
// (TIOCPKT_FLUSHREAD, TIOCPKT_NOSTOP, ...): how the master side learns what a program did to the
// slave. Data packets are read and passed over. False on timeout.
bool WaitForPacketStatus(int masterFd, int bits, std::chrono::milliseconds timeout);

}  // namespace kline
