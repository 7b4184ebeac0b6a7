#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/sys_error.h"

namespace platform {

// Line settings in the shape of a Win32 DCB: the members a capture reads and writes.
struct PortDcb {
    std::uint32_t BaudRate = 0;  // bit/s; 0 and 2^31 or more are refused
    std::uint32_t Flags = 0;     // 1 = binary, everything else off: no flow control, no parity
                                 // checking, DTR and RTS held low until raised
    std::uint8_t ByteSize = 8;   // data bits, 5..8
    std::uint8_t Parity = 0;     // 0 none, 1 odd, 2 even, 3 mark, 4 space
    std::uint8_t StopBits = 0;   // 0 one, 1 one and a half (5 data bits only), 2 two
};

inline constexpr std::uint8_t kOneStopBit = 0;
inline constexpr std::uint8_t kOne5StopBits = 1;
inline constexpr std::uint8_t kTwoStopBits = 2;

// Read timeouts in milliseconds, Win32 COMMTIMEOUTS style.
struct PortTimeouts {
    std::uint32_t ReadIntervalTimeout = 0;  // quiet gap that ends a read once a byte has arrived
    std::uint32_t ReadTotalTimeoutMultiplier = 0;
    std::uint32_t ReadTotalTimeoutConstant = 0;  // a read ends this long after it began
    std::uint32_t WriteTotalTimeoutMultiplier = 0;
    std::uint32_t WriteTotalTimeoutConstant = 0;
};

// One serial port, opened for this process alone. Every call mirrors one step of opening a Win32
// COM port and returns 0 or the system error code of the call that failed. On Windows each step
// is that Win32 call (platform/win32/); on POSIX the same effect is made with termios
// (platform/posix/), where some steps have work of their own or none, as told below.
class SerialPort {
  public:
    virtual ~SerialPort() = default;

    // Windows: CreateFileA of "\\.\" + the name, exclusive. POSIX: a name containing '/' is a
    // device path; "COMn" style names go through the device-name list
    // (platform/device_names.h); anything else means /dev/NAME.
    [[nodiscard]] virtual SysError Open(std::string_view portName) = 0;
    // Discards whatever the port received or queued before (PurgeComm, tcflush).
    [[nodiscard]] virtual SysError Purge() = 0;
    // Windows: SetCommMask 0, no port events watched. POSIX: nothing to do (a tty has no event
    // mask); fails only when no port is open.
    [[nodiscard]] virtual SysError ClearEventMask() = 0;
    [[nodiscard]] virtual SysError GetState(PortDcb& dcb) = 0;
    // Raw line, exactly the given rate; DTR and RTS low afterwards. A setting the port cannot
    // make fails with the system's code (EINVAL on POSIX). Windows: the five members over what
    // GetState read, every other DCB member as the driver gave it.
    [[nodiscard]] virtual SysError SetState(const PortDcb& dcb) = 0;
    // Windows: SetupComm with the queue sizes. POSIX: the kernel's queues have sizes of their
    // own; instead the driver is asked for low latency (ASYNC_LOW_LATENCY), so a USB adapter does
    // not hold bytes for 16 ms and merge frames; drivers without it keep their default.
    [[nodiscard]] virtual SysError SetupQueues(std::uint32_t rxBytes, std::uint32_t txBytes) = 0;
    // Windows: SetCommTimeouts, the driver then cuts the reads. POSIX: kept for Read, which
    // measures the gaps itself.
    [[nodiscard]] virtual SysError SetTimeouts(const PortTimeouts& timeouts) = 0;
    // EscapeCommFunction SETDTR / SETRTS; a pty without modem lines takes them as done on POSIX,
    // fails with ERROR_NOT_SUPPORTED under Wine.
    [[nodiscard]] virtual SysError RaiseDtr() = 0;
    [[nodiscard]] virtual SysError RaiseRts() = 0;
    // Blocks until the buffer is full, until bytes have arrived and the line then stayed quiet
    // longer than ReadIntervalTimeout, or until ReadTotalTimeoutConstant has passed since the
    // call. Returns 0 bytes when the line stayed silent. Fails only when the port itself does
    // (device removed, hang-up); on Windows a silent read also asks the port's status
    // (ClearCommError), which fails once the device is gone.
    [[nodiscard]] virtual SysError Read(std::span<std::uint8_t> buffer,
                                        std::uint32_t& bytesRead) = 0;
    // True when the last Read ended because the reader was woken later than ReadIntervalTimeout
    // after its last byte while more bytes were already waiting: the cut may split a frame. A
    // port whose driver measures the gap itself (Windows) never sees such a moment.
    virtual bool LastReadWokeLate() const { return false; }
    // Releases the port; does nothing when it is not open.
    virtual void Close() = 0;
};

// The serial port service of this platform.
std::unique_ptr<SerialPort> MakeSerialPort();

}  // namespace platform
