#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/device_names_posix.h"

namespace platform {

// Where Linux describes its devices: sysfs, and the folder of the device nodes. Tests put a tree
// of their own in place of the machine's.
struct DeviceTree {
    std::string sysfs = "/sys";
    std::string dev = "/dev";
};

// ListSerialDevices() and ResolvePortName() read from `tree`; paths are under tree.dev.
std::vector<SerialDevice> ListSerialDevices(const DeviceTree& tree);
std::string ResolvePortName(std::string_view portName, const DeviceTree& tree);

}  // namespace platform
