#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "capture/tmv.h"
#include "platform/serial_port.h"
#include "platform/text_lines.h"

// One capture, from opening the port to saving its log, on a thread of its own. Each capture
// keeps its own log, file name, port and buffer, so a new capture never disturbs one that is
// still saving.
class COMLib {
public:
    static constexpr std::uint32_t kMaxRead = 4095;
    static constexpr std::uint32_t kTotalReadTimeoutMs = 500;

    explicit COMLib(std::unique_ptr<platform::SerialPort> port = platform::MakeSerialPort());
    ~COMLib();
    COMLib(const COMLib&) = delete;
    COMLib& operator=(const COMLib&) = delete;

    // Starts the body on a new thread, which then owns the capture and releases it when the body
    // returns. Throws std::system_error (with the system's code) when no thread can be started.
    static void Resume(std::unique_ptr<COMLib> thread);

    TMV* Shared = nullptr;

    // The thread body: open, read until stopped or failed, close, save the log.
    void Execute();

    void OpenPort();
    bool ReadStep();  // true: end the read loop
    void ClosePort();
    void AddLogLine(std::string_view text);

    // The thread's terminate request: the read loop ends after the read under way.
    void Terminate() { terminated_.store(true); }
    bool Terminated() const { return terminated_.load(); }

    // Per capture: the log exists from the start of the body until it has been saved.
    std::optional<platform::TextLines> LogLines;
    std::string LogFileName;  // after the save: the file actually written
    std::array<std::uint8_t, 4096> RxBuffer{};
    std::uint32_t BytesRead = 0;
    // Reads of this capture that ended at a late wake-up (each sets TimingError): written by the
    // capture thread only.
    std::uint32_t LateWakeUps = 0;
    platform::PortDcb PortDcb;
    platform::PortTimeouts PortTimeouts;

private:
    void SetState(std::int32_t state);
    void SaveLog();

    std::unique_ptr<platform::SerialPort> port_;
    std::atomic<bool> terminated_{false};
    std::string line_;  // reused for every line, so a frame allocates nothing
    bool openFailed_ = false;
};
