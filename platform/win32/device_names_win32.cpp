#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/device_names.h"

namespace platform {

// Every DOS device name the system lists, in its order; the port list keeps the COM names. The
// names are all there is, so Path stays empty.
std::vector<SerialDevice> ListSerialDevices() {
    std::vector<SerialDevice> devices;
    std::vector<char> buffer(65536);
    DWORD stored = 0;
    for (;;) {
        // Room for one character less than the buffer holds.
        stored = ::QueryDosDeviceA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size() - 1));
        if (stored != 0 || ::GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
        buffer.resize(buffer.size() * 2);
    }
    if (stored == 0) return devices;
    buffer[stored] = '\0';  // the list ends at an empty name even if the call cut it short
    for (const char* name = buffer.data(); *name != '\0'; name += std::strlen(name) + 1)
        devices.push_back({name, {}});
    return devices;
}

// The port is opened by the name the user gave; the driver resolves it.
std::string ResolvePortName(std::string_view portName) {
    return "\\\\.\\" + std::string(portName);
}

}  // namespace platform
