#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>

#include "tools/sim/pty_line.h"
#include "tools/sim/timed_frame.h"

namespace sim {

// A frame as it was really written: its bytes and, for each line, the CLOCK_MONOTONIC moments
// just after its first and its last byte went into that line (0 where the line took none).
// Each line has its own times: on a busy machine the writer can be held up between two lines.
struct WrittenFrame {
    std::span<const std::uint8_t> bytes;
    std::span<const Nanos> firstWritten;
    std::span<const Nanos> lastWritten;
};

struct PaceTotals {
    std::uint64_t frames = 0;
    std::uint64_t bytes = 0;
    std::uint64_t dropped = 0;  // bytes a line had no room for (nobody reading it)
    Nanos maxLateness = 0;      // the latest a byte went out after its deadline
};

// Writes the frames of `source` byte by byte into every line, each byte at `origin` plus its
// offset, sleeping to absolute deadlines; the line that gets a frame first takes turns. A byte a
// line has no room for is dropped rather than waited for, so a line nobody reads never holds up the
// schedule. Ends when the source runs dry or `stop` is set; a signal wakes the sleep so the stop is
// seen at once.
PaceTotals Pace(std::span<const PtyLine> lines, FrameSource& source, Nanos origin,
                const std::atomic<bool>& stop,
                const std::function<void(const WrittenFrame&)>& onFrame);

}  // namespace sim
