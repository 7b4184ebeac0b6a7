#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/serial_port.h"

// What a fake port answers, and what it was asked. The script must outlive the port.
struct FakePortScript {
    std::vector<std::string> calls;   // "Open COM3", "Purge", ..., "Read 4095", "Close"
    std::string failAt;               // the first call whose text starts with this fails ...
    platform::SysError failWith = 0;  // ... with this code
    platform::PortDcb stateFromPort{9600, 0x4015, 7, 2, 2};
    platform::PortDcb stateSet;
    platform::PortTimeouts timeouts;
    // One entry a read, in turn: its bytes and its result. Reads beyond them return nothing.
    std::deque<std::pair<std::vector<std::uint8_t>, platform::SysError>> reads;
    bool readRunsOutOfMemory = false;  // every read after the scripted ones throws std::bad_alloc
};

// A port that can fail at any step: the cases a real port cannot show.
class FakeSerialPort final : public platform::SerialPort {
  public:
    explicit FakeSerialPort(FakePortScript& script) : script_(script) {}

    platform::SysError Open(std::string_view name) override;
    platform::SysError Purge() override { return Step("Purge"); }
    platform::SysError ClearEventMask() override { return Step("ClearEventMask"); }
    platform::SysError GetState(platform::PortDcb& dcb) override;
    platform::SysError SetState(const platform::PortDcb& dcb) override;
    platform::SysError SetupQueues(std::uint32_t rx, std::uint32_t tx) override;
    platform::SysError SetTimeouts(const platform::PortTimeouts& t) override;
    platform::SysError RaiseDtr() override { return Step("RaiseDtr"); }
    platform::SysError RaiseRts() override { return Step("RaiseRts"); }
    platform::SysError Read(std::span<std::uint8_t> buffer, std::uint32_t& n) override;
    void Close() override { script_.calls.push_back("Close"); }

  private:
    platform::SysError Step(const std::string& name);
    FakePortScript& script_;
};
