// tarvel-capture PORT GAP_MS DIR: one capture as the window runs it, from Start until a line (or
// the end of input) arrives on stdin, which acts as Stop. Prints "ready" once the port is open
// and, after the log is saved, "log PATH", "origin TICK": the tick the log's offsets count
// from, a CLOCK_MONOTONIC millisecond count modulo 2^32, and "late_cuts P...": for each read the
// capture counted as a late wake-up, how many bytes the capture had read when that read ended.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture_log.h"
#include "capture/comlib.h"
#include "capture/live_captures.h"
#include "capture/tmv.h"
#include "platform/forwarding_serial_port.h"

namespace {

// The real port, with the capture's count of late wake-ups looked at between two of its reads
// (on the capture thread): a read it counted ended where the stream stood before the next.
class LateCutsPort final : public platform::ForwardingSerialPort {
  public:
    explicit LateCutsPort(std::vector<std::uint64_t>& cuts)
        : ForwardingSerialPort(platform::MakeSerialPort()), cuts_(cuts) {}
    void Watch(const COMLib& capture) { capture_ = &capture; }

    platform::SysError Read(std::span<std::uint8_t> buffer, std::uint32_t& bytesRead) override {
        NoteLateWakeUps();
        const platform::SysError error = ForwardingSerialPort::Read(buffer, bytesRead);
        taken_ += bytesRead;
        return error;
    }
    void Close() override {
        NoteLateWakeUps();
        ForwardingSerialPort::Close();
    }

  private:
    void NoteLateWakeUps() {
        for (; capture_ && counted_ < capture_->LateWakeUps; ++counted_) cuts_.push_back(taken_);
    }

    std::vector<std::uint64_t>& cuts_;
    const COMLib* capture_ = nullptr;
    std::uint32_t counted_ = 0;
    std::uint64_t taken_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: tarvel-capture PORT GAP_MS DIR\n");
        return 2;
    }
    TMV mv;
    mv.PortName = argv[1];
    mv.ReadTimeout = static_cast<std::uint32_t>(std::stoul(argv[2]));
    mv.LogDir = std::string(argv[3]) + "/";
    mv.BaudRate = 10400;
    mv.DataBits = 8;  // no parity, one stop bit: the record's zeros
    mv.DtrOn = true;
    mv.State = kStateOpening;
    mv.Running = true;
    std::vector<std::uint64_t> lateCuts;
    auto port = std::make_unique<LateCutsPort>(lateCuts);
    LateCutsPort& watched = *port;
    auto capture = std::make_unique<COMLib>(std::move(port));
    watched.Watch(*capture);
    capture->Shared = &mv;
    COMLib::Resume(std::move(capture));

    // The window learns the same way, from its status timer polling State.
    while (mv.State.load() != kStateConnected && mv.ErrorCode.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (mv.ErrorCode.load() != 0) {
        std::fprintf(stderr, "tarvel-capture: open failed, error %u\n", mv.ErrorCode.load());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    std::string ignored;
    std::getline(std::cin, ignored);
    mv.Running = false;
    if (!LiveCaptures::WaitUntilNone(std::chrono::seconds(60))) {
        std::fprintf(stderr, "tarvel-capture: the capture did not end\n");
        return 1;
    }
    for (const auto& entry : std::filesystem::directory_iterator(argv[3]))
        if (entry.path().extension() == ".log") std::printf("log %s\n", entry.path().c_str());
    std::printf("origin %u\n", LogStartTick.load());
    std::printf("late_cuts");
    for (const std::uint64_t cut : lateCuts)
        std::printf(" %llu", static_cast<unsigned long long>(cut));
    std::printf("\n");
    return mv.ErrorCode.load() == 0 ? 0 : 1;
}
