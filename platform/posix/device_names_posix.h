#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/device_names.h"

namespace platform {

// How Linux serial devices get their COM names (stable: the same devices always get the same
// names):
//   1. /dev/ttyS<n> that have a UART behind them (sysfs "type" not 0), by n;
//   2. /dev/ttyUSB<n>, by n;
//   3. /dev/ttyACM<n>, then the other serial kinds (ttyAMA, ttyO, ttySAC, ttymxc, ttyHS,
//      rfcomm), each kind by n.
// They are numbered COM1 upwards in that order. Ports without a UART (the many unused ttyS
// entries) get no alias, nor does the system console (sysfs class/tty/console/active), which can
// still be opened by its path.

// Orders device names (such as "ttyUSB0", "ttyS3") by the rule above and gives them aliases.
// Names that are no serial kind are dropped.
std::vector<SerialDevice> AssignAliases(const std::vector<std::string>& deviceNames);

// The path that a port name stands for: a name with '/' as it is; an alias from
// ListSerialDevices() (any letter case) its device; any other name /dev/NAME.
std::string ResolvePortName(std::string_view portName);

}  // namespace platform
