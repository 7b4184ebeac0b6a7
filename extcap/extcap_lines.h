#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device_names.h"

// The lines the program answers Wireshark's questions with, in extcap's grammar.
namespace extcap {

// The interface whose port is chosen by an option.
inline constexpr std::string_view kChosenPortInterface = "kline";

// "kline-ttyUSB0" for /dev/ttyUSB0; "kline-COM3" where the alias is all there is.
std::string InterfaceName(const platform::SerialDevice& port);

// The port an interface stands for, among `ports`; nullopt for kChosenPortInterface and for a
// name that is none of them.
std::optional<platform::SerialDevice> PortOfInterface(
    std::string_view interface, const std::vector<platform::SerialDevice>& ports);
bool IsKnownInterface(std::string_view interface, const std::vector<platform::SerialDevice>& ports);

// --extcap-interfaces: the program's line, the chosen-port interface, then one per port.
std::string InterfacesText(std::string_view version,
                           const std::vector<platform::SerialDevice>& ports);
// --extcap-dlts.
std::string DltsText();
// --extcap-config: the line options with defaults, ranges and tooltips; the port selector only
// for the chosen-port interface.
std::string ConfigText(std::string_view interface,
                       const std::vector<platform::SerialDevice>& ports);

}  // namespace extcap
