#include "support/stalled_reader.h"

std::function<void(std::uint32_t)> StallOnceWhileBytesWait(PtyPair& pty,
                                                           std::vector<std::uint8_t> late,
                                                           std::chrono::milliseconds gap) {
    return [&pty, late = std::move(late), gap, done = false](std::uint32_t bytesTaken) mutable {
        if (done || bytesTaken == 0) return;
        done = true;
        // Not earlier than the moment the read took its last byte, so this is past its gap.
        const auto held = std::chrono::steady_clock::now();
        pty.Write(late);
        SleepUntil(held + gap + std::chrono::milliseconds(1));
    };
}
