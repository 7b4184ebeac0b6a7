#include <windows.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "platform/serial_port.h"
#include "platform/win32/last_error.h"
#include "platform/win32/unique_handle.h"

namespace platform {
namespace {

// The DCB's flag bits (fBinary to fDummy2) are one 32-bit word right after BaudRate; it is
// written whole, so no bit keeps what the driver had.
static_assert(offsetof(DCB, BaudRate) == 4 && offsetof(DCB, wReserved) == 12);
constexpr std::size_t kFlagsOffset = 8;

std::uint32_t FlagsWord(const DCB& dcb) {
    std::uint32_t flags = 0;
    std::memcpy(&flags, reinterpret_cast<const unsigned char*>(&dcb) + kFlagsOffset, sizeof flags);
    return flags;
}

void SetFlagsWord(DCB& dcb, std::uint32_t flags) {
    std::memcpy(reinterpret_cast<unsigned char*>(&dcb) + kFlagsOffset, &flags, sizeof flags);
}

SysError Check(BOOL ok) {
    return ok ? 0 : LastError();
}

// The kernel's serial calls, one per step; the driver itself cuts the frames at
// ReadIntervalTimeout.
class Win32SerialPort final : public SerialPort {
  public:
    SysError Open(std::string_view portName) override {
        Close();
        const std::string path = "\\\\.\\" + std::string(portName);
        UniqueHandle handle(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
        if (!handle) return LastError();
        handle_ = std::move(handle);
        return 0;
    }

    SysError Purge() override {
        return Check(::PurgeComm(handle_.get(),
                                 PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR));
    }

    SysError ClearEventMask() override { return Check(::SetCommMask(handle_.get(), 0)); }

    SysError GetState(PortDcb& dcb) override {
        if (!::GetCommState(handle_.get(), &dcb_)) return LastError();
        dcb.BaudRate = dcb_.BaudRate;
        dcb.Flags = FlagsWord(dcb_);
        dcb.ByteSize = dcb_.ByteSize;
        dcb.Parity = dcb_.Parity;
        dcb.StopBits = dcb_.StopBits;
        return 0;
    }

    // The five members over what GetState read; DCBlength and the rest stay as the driver
    // gave them.
    SysError SetState(const PortDcb& dcb) override {
        dcb_.BaudRate = dcb.BaudRate;
        SetFlagsWord(dcb_, dcb.Flags);
        dcb_.ByteSize = dcb.ByteSize;
        dcb_.Parity = dcb.Parity;
        dcb_.StopBits = dcb.StopBits;
        return Check(::SetCommState(handle_.get(), &dcb_));
    }

    SysError SetupQueues(std::uint32_t rxBytes, std::uint32_t txBytes) override {
        return Check(::SetupComm(handle_.get(), rxBytes, txBytes));
    }

    SysError SetTimeouts(const PortTimeouts& t) override {
        COMMTIMEOUTS timeouts{t.ReadIntervalTimeout, t.ReadTotalTimeoutMultiplier,
                              t.ReadTotalTimeoutConstant, t.WriteTotalTimeoutMultiplier,
                              t.WriteTotalTimeoutConstant};
        return Check(::SetCommTimeouts(handle_.get(), &timeouts));
    }

    SysError RaiseDtr() override { return Check(::EscapeCommFunction(handle_.get(), SETDTR)); }
    SysError RaiseRts() override { return Check(::EscapeCommFunction(handle_.get(), SETRTS)); }

    SysError Read(std::span<std::uint8_t> buffer, std::uint32_t& bytesRead) override {
        DWORD n = 0;
        const BOOL ok = ::ReadFile(handle_.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                   &n, nullptr);
        bytesRead = n;
        if (!ok) return LastError();
        // A port whose device is gone (a USB adapter pulled; under Wine, a pty whose other side
        // closed) may keep answering reads with nothing; asking for its status tells.
        if (n == 0) {
            DWORD errors = 0;
            COMSTAT status{};
            if (!::ClearCommError(handle_.get(), &errors, &status)) return LastError();
        }
        return 0;
    }

    // A handle the wait refuses is no handle to close.
    void Close() override {
        if (!handle_) return;
        const HANDLE handle = handle_.release();
        if (::WaitForSingleObject(handle, 0) != WAIT_FAILED) ::CloseHandle(handle);
    }

    ~Win32SerialPort() override { Close(); }

  private:
    UniqueHandle handle_;
    DCB dcb_{};  // DCBlength left as GetCommState gives it
};

}  // namespace

std::unique_ptr<SerialPort> MakeSerialPort() {
    return std::make_unique<Win32SerialPort>();
}

}  // namespace platform
