#pragma once
#include <memory>
#include <utility>

#include "platform/serial_port.h"

namespace platform {

// Hands every call to another port. The base of a port that watches what a capture does with a
// real one (tests, benchmarks): it overrides only the calls it watches.
class ForwardingSerialPort : public SerialPort {
  public:
    explicit ForwardingSerialPort(std::unique_ptr<SerialPort> inner) : inner_(std::move(inner)) {}

    SysError Open(std::string_view portName) override { return inner_->Open(portName); }
    SysError Purge() override { return inner_->Purge(); }
    SysError ClearEventMask() override { return inner_->ClearEventMask(); }
    SysError GetState(PortDcb& dcb) override { return inner_->GetState(dcb); }
    SysError SetState(const PortDcb& dcb) override { return inner_->SetState(dcb); }
    SysError SetupQueues(std::uint32_t rxBytes, std::uint32_t txBytes) override {
        return inner_->SetupQueues(rxBytes, txBytes);
    }
    SysError SetTimeouts(const PortTimeouts& timeouts) override {
        return inner_->SetTimeouts(timeouts);
    }
    SysError RaiseDtr() override { return inner_->RaiseDtr(); }
    SysError RaiseRts() override { return inner_->RaiseRts(); }
    SysError Read(std::span<std::uint8_t> buffer, std::uint32_t& bytesRead) override {
        return inner_->Read(buffer, bytesRead);
    }
    bool LastReadWokeLate() const override { return inner_->LastReadWokeLate(); }
    void Close() override { inner_->Close(); }

  private:
    std::unique_ptr<SerialPort> inner_;
};

}  // namespace platform
