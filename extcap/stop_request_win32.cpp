#include <windows.h>

#include "extcap/stop_request.h"

namespace extcap {
namespace {

std::atomic<bool>* target = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD) {
    target->store(false);
    return TRUE;
}

}  // namespace

void ClearOnStopRequest(std::atomic<bool>& running) {
    target = &running;
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace extcap
