#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/forwarding_serial_port.h"

// How many bytes a capture has read from its port: the event a test waits on instead of
// guessing how long the capture needs.
class ReadTally {
  public:
    void Add(std::uint32_t bytes);
    // False when `bytes` were not all read within `timeout`.
    bool WaitForBytes(std::uint64_t bytes, std::chrono::milliseconds timeout);

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t bytes_ = 0;
};

// `port`, with every read's bytes added to `tally`.
class TalliedPort final : public platform::ForwardingSerialPort {
  public:
    TalliedPort(std::unique_ptr<platform::SerialPort> port, std::shared_ptr<ReadTally> tally)
        : ForwardingSerialPort(std::move(port)), tally_(std::move(tally)) {}
    platform::SysError Read(std::span<std::uint8_t> buffer, std::uint32_t& bytesRead) override {
        const platform::SysError error = ForwardingSerialPort::Read(buffer, bytesRead);
        tally_->Add(bytesRead);
        return error;
    }

  private:
    std::shared_ptr<ReadTally> tally_;
};
