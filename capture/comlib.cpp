#include "capture/comlib.h"

#include <cerrno>
#include <new>
#include <thread>

#include "capture/capture_log.h"
#include "capture/live_captures.h"
#include "capture/log_file_name.h"
#include "platform/files.h"
#include "platform/local_time.h"
#include "platform/thread_priority.h"

namespace {
constexpr std::string_view kLogExtension = ".log";
}

COMLib::COMLib(std::unique_ptr<platform::SerialPort> port) : port_(std::move(port)) {}

COMLib::~COMLib() { LiveCaptures::Remove(this); }

void COMLib::Resume(std::unique_ptr<COMLib> thread) {
    COMLib* capture = thread.get();
    LiveCaptures::Add(capture);
    std::thread worker([capture] {
        std::unique_ptr<COMLib> self(capture);
        platform::PreferPromptWakeUps();
        try {
            self->Execute();
        } catch (const std::bad_alloc&) {
            // A capture too large to hold: the port closes with the object; say why it ended.
            self->Shared->ErrorCode.store(ENOMEM);
            self->SetState(kStateIdle);
        }
    });
    thread.release();  // the worker owns it now
    worker.detach();
}

void COMLib::Execute() {
    Shared->ErrorCode.store(0);
    Shared->TimingError.store(0);
    LogLines.emplace();
    LogFileName = Shared->ExeDir + LogFileStem(platform::LocalNow()) + std::string(kLogExtension);

    OpenPort();
    if (!openFailed_) {
        while (!ReadStep()) {
        }
    }
    ClosePort();
    SaveLog();
    LogLines.reset();
}

void COMLib::OpenPort() {
    SetState(kStateOpening);
    auto failed = [this](platform::SysError error) {
        if (error == 0) return false;
        Shared->ErrorCode.store(error);
        openFailed_ = true;
        return true;
    };

    if (failed(port_->Open(Shared->PortName))) return;
    if (failed(port_->Purge())) return;
    if (failed(port_->ClearEventMask())) return;
    if (failed(port_->GetState(PortDcb))) return;
    PortDcb.BaudRate = Shared->BaudRate;
    PortDcb.Flags = 1;
    PortDcb.ByteSize = static_cast<std::uint8_t>(Shared->DataBits);
    PortDcb.Parity = static_cast<std::uint8_t>(Shared->Parity);
    PortDcb.StopBits = static_cast<std::uint8_t>(Shared->StopBits);
    if (failed(port_->SetState(PortDcb))) return;
    if (failed(port_->SetupQueues(4090, 300))) return;
    PortTimeouts = {Shared->ReadTimeout, 0, kTotalReadTimeoutMs, 5, 0};
    if (failed(port_->SetTimeouts(PortTimeouts))) return;
    if (Shared->DtrOn && failed(port_->RaiseDtr())) return;
    if (Shared->RtsOn && failed(port_->RaiseRts())) return;

    AddLogLine("Open " + Shared->PortName + " Baudrate=" + std::to_string(Shared->BaudRate) +
               "b/s RTO=" + std::to_string(Shared->ReadTimeout) + "ms" +
               (Shared->DtrOn ? " DTR=ON" : " DTR=OFF") + (Shared->RtsOn ? " RTS=ON" : " RTS=OFF"));
}

bool COMLib::ReadStep() {
    SetState(kStateConnected);
    if (Terminated()) return true;
    if (platform::SysError error = port_->Read(std::span(RxBuffer).first(kMaxRead), BytesRead)) {
        Shared->ErrorCode.store(error);
        return true;
    }
    if (port_->LastReadWokeLate()) {
        ++LateWakeUps;
        Shared->TimingError.store(1);
    }
    if (BytesRead > 0) {
        line_.clear();
        AppendLogPrefix(line_, LogOffsetAt(ReadTick()));
        AppendHex(line_, std::span(RxBuffer).first(BytesRead));
        LogLines->Add(line_);
    }
    return !Shared->Running.load();
}

void COMLib::ClosePort() {
    // Taken before State goes to 0: from then on a new Start may write PortName.
    const std::string closeLine = "Close " + Shared->PortName;
    port_->Close();
    SetState(kStateIdle);
    AddLogLine(closeLine);
}

void COMLib::SetState(std::int32_t state) {
    Shared->State.store(state);
    Shared->State.notify_all();  // lets a watcher sleep on the state instead of polling it
}

void COMLib::AddLogLine(std::string_view text) {
    line_.clear();
    AppendLogPrefix(line_, LogOffsetAt(ReadTick()));
    line_.append(text);
    LogLines->Add(line_);
}

void COMLib::SaveLog() {
    const std::string stem = LogFileName.substr(0, LogFileName.size() - kLogExtension.size());
    std::string saved;
    if (platform::SysError error =
            platform::SaveFileAsNew(stem, std::string(kLogExtension), LogLines->FileBytes(), saved)) {
        Shared->ErrorCode.store(error);
        return;
    }
    LogFileName = saved;
}
