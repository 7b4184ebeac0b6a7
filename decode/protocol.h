#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace decode {

// The protocol a session is read as. Iso covers KWP2000 (ISO 14230) and ISO 9141-2.
enum class Protocol : std::uint8_t { Auto, Iso, Kw1281, Ds2, Honda };
std::optional<Protocol> ParseProtocol(std::string_view name);  // "auto", "iso", "kw1281", ...
inline constexpr std::string_view kProtocolNames =
    "auto, iso (KWP2000 and ISO 9141-2), kw1281, ds2, honda";

}  // namespace decode
