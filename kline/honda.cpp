#include "kline/honda.h"

#include <array>

#include "kline/checksum.h"
#include "kline/counted_message.h"

namespace kline::honda {
namespace {

constexpr auto kCommands = std::to_array<NamedCode>({
    {0x00, "initialise"},
    {0x71, "read table"},
    {0x72, "wake-up"},
});
static_assert(AscendingBy(kCommands, &NamedCode::code));

// Table 00 is the ECU's identification on every model; the data tables differ by model.
constexpr auto kTables = std::to_array<NamedCode>({
    {0x00, "ECU identification"},
});
static_assert(AscendingBy(kTables, &NamedCode::code));

}  // namespace

std::uint8_t Checksum(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint8_t>(0x100 - Checksum8(bytes));
}

std::vector<std::uint8_t> BuildMessage(std::uint8_t kind, std::span<const std::uint8_t> data) {
    return BuildCountedMessage(kind, data, Checksum);
}

std::span<const NamedCode> Commands() {
    return kCommands;
}
std::string_view CommandName(std::uint8_t command) {
    return NameIn(kCommands, command);
}
std::span<const NamedCode> Tables() {
    return kTables;
}
std::string_view TableName(std::uint8_t table) {
    return NameIn(kTables, table);
}

}  // namespace kline::honda
