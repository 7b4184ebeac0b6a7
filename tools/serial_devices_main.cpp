// serial-devices: the serial devices the program would offer, one "ALIAS PATH" a line; prints
// nothing when there are none. The run script asks it whether a simulated line is needed.
#include <cstdio>

#include "platform/device_names.h"

int main() {
    for (const auto& device : platform::ListSerialDevices())
        std::printf("%s %s\n", device.Alias.c_str(), device.Path.c_str());
    return 0;
}
