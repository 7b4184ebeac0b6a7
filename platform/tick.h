#pragma once
#include <cstdint>

namespace platform {

// Milliseconds from a monotonic clock, as an unsigned 32-bit count that wraps after 2^32.
std::uint32_t MonotonicMillis();

}  // namespace platform
