#include "kline/checksum.h"

namespace kline {

std::uint8_t Checksum8(std::span<const std::uint8_t> bytes) {
    unsigned sum = 0;
    for (const std::uint8_t b : bytes) sum += b;
    return static_cast<std::uint8_t>(sum);
}

}  // namespace kline
