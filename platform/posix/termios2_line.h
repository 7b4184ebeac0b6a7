#pragma once
#include "platform/serial_port.h"

struct termios2;

namespace platform {

// Kept apart from serial_port_posix.cpp: <asm/termbits.h> (termios2, BOTHER) cannot share a
// translation unit with <termios.h>.

// Reads the line settings the tty holds now.
SysError ReadLineSettings(int fd, PortDcb& dcb);

// The raw line for `dcb`, built on `tio` as the tty holds it now. A setting outside the lists
// fails with EINVAL and leaves `tio` unchanged.
SysError MakeRawLine(const PortDcb& dcb, termios2& tio);

// Puts the tty in raw mode with exactly the given rate and frame format: no flow control, no
// input processing, no parity checking, VMIN = VTIME = 0. A setting outside the lists fails with
// EINVAL before anything is changed.
SysError ApplyRawLineSettings(int fd, const PortDcb& dcb);

}  // namespace platform
