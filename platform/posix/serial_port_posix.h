#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/serial_port.h"

namespace platform {

// What a test can put around the POSIX serial port where a pseudo-terminal cannot show a case.
// Empty members leave the port as MakeSerialPort() makes it.
struct PosixPortSeams {
    // Called on the reading thread just before each wait for bytes, with the count the read has
    // taken so far: a test can stall the reader here, as a loaded host does.
    std::function<void(std::uint32_t bytesTaken)> beforeWait;
    // Stands in for ioctl(fd, request, &lines) with TIOCMBIS or TIOCMBIC: returns 0, or -1 with
    // errno set. A pty has no modem lines, so only a stand-in shows what is asked of them.
    std::function<int(int fd, unsigned long request, int lines)> modemLines;
};

std::unique_ptr<SerialPort> MakePosixSerialPort(PosixPortSeams seams);

}  // namespace platform
