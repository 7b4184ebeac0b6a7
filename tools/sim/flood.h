#pragma once
#include <atomic>
#include <cstdint>
#include <span>

#include "tools/sim/pty_line.h"
#include "tools/sim/timed_frame.h"

namespace sim {

struct FloodTotals {
    std::uint64_t bytes = 0;  // into each line
    Nanos firstWritten = 0;
    Nanos lastWritten = 0;
};

// The byte at position `index` of a flood: a counting pattern, so a reader can check that
// nothing was lost or reordered.
constexpr std::uint8_t FloodByte(std::uint64_t index) {
    return static_cast<std::uint8_t>(index * 7 + index / 256);
}

// Writes `count` flood bytes into every line as fast as each takes them, waiting (not dropping)
// while a line is full. Ends early when `stop` is set.
FloodTotals Flood(std::span<const PtyLine> lines, std::uint64_t count,
                  const std::atomic<bool>& stop);

}  // namespace sim
