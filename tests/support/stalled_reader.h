#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "support/pty_pair.h"

// A hold point for platform::PosixPortSeams::beforeWait. The first time a read has taken bytes and
// is about to wait for more, `late` is written to the line and the reader is held until more than
// `gap` has passed since it took them: the late wake-up of a stalled host, on demand. `pty` must
// outlive the port.
std::function<void(std::uint32_t)> StallOnceWhileBytesWait(PtyPair& pty,
                                                           std::vector<std::uint8_t> late,
                                                           std::chrono::milliseconds gap);
