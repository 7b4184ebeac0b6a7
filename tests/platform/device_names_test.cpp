#include "platform/device_names.h"

#include <gtest/gtest.h>

using platform::AssignAliases;
using platform::ResolvePortName;

TEST(DeviceNames, AliasesFollowKindThenNumber) {
    const auto devices = AssignAliases(
        {"ttyACM0", "ttyUSB10", "ttyS1", "rfcomm0", "ttyUSB2", "ttyS0", "ttySAC3", "ttyAMA0",
         "tty0", "console", "ttyUSB", "ttyS1x", "ptmx"});
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& d : devices) got.emplace_back(d.Alias, d.Path);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"COM1", "/dev/ttyS0"},   {"COM2", "/dev/ttyS1"},    {"COM3", "/dev/ttyUSB2"},
        {"COM4", "/dev/ttyUSB10"}, {"COM5", "/dev/ttyACM0"},  {"COM6", "/dev/ttyAMA0"},
        {"COM7", "/dev/ttySAC3"}, {"COM8", "/dev/rfcomm0"}};
    EXPECT_EQ(got, expected);
}

TEST(DeviceNames, ResolvesPathsAndPlainNames) {
    EXPECT_EQ(ResolvePortName("/dev/pts/7"), "/dev/pts/7");
    EXPECT_EQ(ResolvePortName("./relative/port"), "./relative/port");
    EXPECT_EQ(ResolvePortName("ttyUSB0"), "/dev/ttyUSB0");
    // An alias that names no device falls back to /dev/NAME, where the open then fails.
    EXPECT_EQ(ResolvePortName("COM250"), "/dev/COM250");
}

TEST(DeviceNames, EveryListedAliasResolvesToItsDevice) {
    for (const auto& device : platform::ListSerialDevices()) {
        EXPECT_EQ(ResolvePortName(device.Alias), device.Path);
        std::string lower = device.Alias;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(ResolvePortName(lower), device.Path);
    }
}
