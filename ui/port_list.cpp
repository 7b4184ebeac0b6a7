#include "ui/port_list.h"

#include <algorithm>
#include <iterator>

#include "platform/ascii_case.h"

namespace ui {

DeviceNameSource SystemDeviceNames() {
    return [] { return platform::ListSerialDevices(); };
}

bool IsPortListName(std::string_view name) {
    if (name.size() < 3 || name.size() > 6) return false;
    return platform::EqualsIgnoringCase(name.substr(0, 3), "COM");
}

std::vector<platform::SerialDevice> PortListEntries(
    const std::vector<platform::SerialDevice>& names) {
    std::vector<platform::SerialDevice> entries;
    std::ranges::copy_if(names, std::back_inserter(entries),
                         [](const auto& device) { return IsPortListName(device.Alias); });
    return entries;
}

std::string PortListHint(const std::vector<platform::SerialDevice>& entries) {
    std::string hint;
    for (const auto& entry : entries) {
        if (entry.Path.empty()) continue;
        if (!hint.empty()) hint += '\n';
        hint += entry.Alias + " = " + entry.Path;
    }
    return hint;
}

}  // namespace ui
