#pragma once
// The identification options of ReadECUIdentification (ISO 14230-3 service 1A): those the
// standard names and those vehicle manufacturers commonly use.
#include <cstdint>
#include <span>
#include <string_view>

#include "kline/named_code.h"

namespace kline::ecu_identification {

// Sorted by option.
std::span<const NamedCode> Options();
std::string_view OptionName(std::uint8_t option);  // empty when not known

}  // namespace kline::ecu_identification
