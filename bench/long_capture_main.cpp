// tarvel-long-capture LINES FRAME_BYTES DIR: a capture of LINES frame lines of FRAME_BYTES bytes
// (1 to 4095) through the engine's own read loop, fed by a port that always has the next frame
// ready, so that only the cost of writing lines is measured. Prints, one "name value" a line: the
// time to take and write them, the resident memory the capture grew by, the time to close (the
// last write, sync and close), the peak resident memory, the log's size, and the speed of hex
// formatting alone.
#include <time.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture_log.h"
#include "capture/comlib.h"
#include "capture/tmv.h"

namespace {

double Seconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A figure of /proc/self/status in KiB: VmRSS now, VmHWM the peak. The peak is this program's
// own: getrusage's would include the memory of the process that started it, kept across exec.
long StatusKiB(std::string_view field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field)) return std::stol(line.substr(field.size()));
    return -1;
}

long ResidentKiB() {
    return StatusKiB("VmRSS:");
}

// A frame ready at once, every time; the last one ends the capture.
class EndlessFrames final : public platform::SerialPort {
  public:
    EndlessFrames(TMV& mv, std::uint64_t lines, std::uint32_t frameBytes)
        : mv_(mv), left_(lines), frameBytes_(frameBytes) {}
    platform::SysError Open(std::string_view) override { return 0; }
    platform::SysError Purge() override { return 0; }
    platform::SysError ClearEventMask() override { return 0; }
    platform::SysError GetState(platform::PortDcb&) override { return 0; }
    platform::SysError SetState(const platform::PortDcb&) override { return 0; }
    platform::SysError SetupQueues(std::uint32_t, std::uint32_t) override { return 0; }
    platform::SysError SetTimeouts(const platform::PortTimeouts&) override { return 0; }
    platform::SysError RaiseDtr() override { return 0; }
    platform::SysError RaiseRts() override { return 0; }
    platform::SysError Read(std::span<std::uint8_t> buffer, std::uint32_t& bytesRead) override {
        static constexpr std::array<std::uint8_t, 7> kHeader = {0x83, 0xF1, 0x10, 0xC1,
                                                                0xEF, 0x8F, 0xC3};
        for (std::uint32_t i = 0; i < frameBytes_; ++i)
            buffer[i] = i < kHeader.size() ? kHeader[i] : static_cast<std::uint8_t>(left_ + i);
        bytesRead = frameBytes_;
        if (--left_ == 0) {
            heldAt = Seconds();
            heldKiB = ResidentKiB();
            mv_.Running = false;
        }
        return 0;
    }
    void Close() override {}

    double heldAt = 0;
    long heldKiB = 0;

  private:
    TMV& mv_;
    std::uint64_t left_;
    std::uint32_t frameBytes_;
};

double HexMegabytesPerSecond() {
    std::vector<std::uint8_t> bytes(4095);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31);
    std::string text;
    text.reserve(3 * bytes.size());
    constexpr int kRounds = 20'000;  // about 80 MB
    const double start = Seconds();
    for (int i = 0; i < kRounds; ++i) {
        text.clear();
        AppendHex(text, bytes);
    }
    const double elapsed = Seconds() - start;
    if (text.size() != 3 * bytes.size()) return 0;
    return static_cast<double>(kRounds) * static_cast<double>(bytes.size()) / 1e6 / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::stoul(argv[2]) < 1 || std::stoul(argv[2]) > COMLib::kMaxRead) {
        std::fprintf(stderr, "usage: tarvel-long-capture LINES FRAME_BYTES(1-4095) DIR\n");
        return 2;
    }
    const std::uint64_t lines = std::stoull(argv[1]);
    const auto frameBytes = static_cast<std::uint32_t>(std::stoul(argv[2]));
    TMV mv;
    mv.LogDir = std::string(argv[3]) + "/";
    mv.PortName = "COM1";
    mv.BaudRate = 10400;
    mv.DataBits = 8;
    mv.ReadTimeout = 10;
    mv.Running = true;
    auto port = std::make_unique<EndlessFrames>(mv, lines, frameBytes);
    EndlessFrames& frames = *port;
    COMLib capture(std::move(port));
    capture.Shared = &mv;

    const long startKiB = ResidentKiB();
    const double start = Seconds();
    capture.Execute();
    const double closed = Seconds();
    if (mv.ErrorCode.load() != 0) {
        std::fprintf(stderr, "tarvel-long-capture: writing failed, error %u\n",
                     mv.ErrorCode.load());
        return 1;
    }
    std::printf("lines %llu\n", static_cast<unsigned long long>(lines));
    std::printf("frame_bytes %u\n", frameBytes);
    std::printf("write_s %.3f\n", frames.heldAt - start);
    std::printf("close_s %.3f\n", closed - frames.heldAt);
    std::printf("grown_mib %.1f\n", static_cast<double>(frames.heldKiB - startKiB) / 1024);
    std::printf("peak_rss_mib %.1f\n", static_cast<double>(StatusKiB("VmHWM:")) / 1024);
    std::printf("log_mb %.1f\n",
                static_cast<double>(std::filesystem::file_size(capture.LogFileName)) / 1e6);
    std::printf("log %s\n", capture.LogFileName.c_str());
    std::printf("hex_mb_s %.0f\n", HexMegabytesPerSecond());
    return 0;
}
