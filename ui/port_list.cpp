#include "ui/port_list.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace ui {

DeviceNameSource SystemDeviceNames() {
    return [] { return platform::ListSerialDevices(); };
}

bool IsPortListName(std::string_view name) {
    if (name.size() < 3 || name.size() > 6) return false;
    return std::ranges::equal(name.substr(0, 3), std::string_view("COM"), [](char c, char upper) {
        return std::toupper(static_cast<unsigned char>(c)) == upper;
    });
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
