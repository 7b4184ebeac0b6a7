#include "kline/bmw_ds2.h"

#include <array>

#include "kline/counted_message.h"

namespace kline::ds2 {
namespace {

constexpr auto kCommands = std::to_array<NamedCode>({
    {0x00, "identification"},
    {0x04, "read fault memory"},
    {0x05, "clear fault memory"},
    {0x09, "write coding data"},
    {0x0B, "read status"},
    {0x31, "test program download"},
    {0x32, "test program start"},
    {0x53, "read supplier ID"},
    {0x9E, "diagnostic mode"},
    {0x9F, "end diagnosis"},
});
static_assert(AscendingBy(kCommands, &NamedCode::code));

constexpr auto kStatuses = std::to_array<NamedCode>({
    {0xA0, "acknowledged"},
    {0xA1, "busy"},
    {0xFF, "not acknowledged"},
});
static_assert(AscendingBy(kStatuses, &NamedCode::code));

constexpr auto kModules = std::to_array<NamedCode>({
    {0x00, "ZKE body module"},
    {0x12, "DME engine"},
    {0x32, "EGS transmission"},
    {0x44, "EWS immobiliser"},
    {0x56, "DSC stability control"},
    {0x5B, "IHKA climate"},
    {0x80, "IKE instrument cluster"},
    {0xA4, "airbag"},
    {0xD0, "LCM light module"},
});
static_assert(AscendingBy(kModules, &NamedCode::code));

}  // namespace

std::uint8_t Checksum(std::span<const std::uint8_t> bytes) {
    std::uint8_t x = 0;
    for (const std::uint8_t b : bytes) x ^= b;
    return x;
}

std::vector<std::uint8_t> BuildMessage(std::uint8_t address, std::span<const std::uint8_t> data) {
    return BuildCountedMessage(address, data, Checksum);
}

std::span<const NamedCode> Commands() {
    return kCommands;
}
std::span<const NamedCode> Statuses() {
    return kStatuses;
}
std::span<const NamedCode> Modules() {
    return kModules;
}
std::string_view CommandName(std::uint8_t command) {
    return NameIn(kCommands, command);
}
std::string_view StatusName(std::uint8_t status) {
    return NameIn(kStatuses, status);
}
std::string_view ModuleName(std::uint8_t address) {
    return NameIn(kModules, address);
}

}  // namespace kline::ds2
