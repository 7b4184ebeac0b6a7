#include <windows.h>

#include <condition_variable>
#include <mutex>

#include "platform/termination_requests.h"

namespace platform {
namespace {

// The console calls its handlers on a thread it starts for each event; they reach the program
// through these.
std::mutex handlerMutex;
std::condition_variable handlerWake;
std::function<void()> onRequest;  // while a watch lives
bool programEnded = false;        // the requests' object is gone: the program has closed

BOOL WINAPI ConsoleEvent(DWORD event) {
    std::unique_lock lock(handlerMutex);
    if (onRequest) onRequest();
    // After a close, log-off or shut-down the system ends the process once the handler returns
    // (or its own time limit passed): the handler waits until the program has closed.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        handlerWake.wait(lock, [] { return programEnded; });
    return TRUE;
}

}  // namespace

struct TerminationRequests::State {};

struct TerminationWatch::Watcher {};

TerminationRequests::TerminationRequests() : state_(std::make_unique<State>()) {
    ::SetConsoleCtrlHandler(ConsoleEvent, TRUE);
}

TerminationRequests::~TerminationRequests() {
    std::lock_guard lock(handlerMutex);
    programEnded = true;
    handlerWake.notify_all();
}

TerminationWatch::TerminationWatch(TerminationRequests&, std::function<void()> request)
    : watcher_(std::make_unique<Watcher>()) {
    std::lock_guard lock(handlerMutex);
    onRequest = std::move(request);
}

TerminationWatch::~TerminationWatch() {
    std::lock_guard lock(handlerMutex);
    onRequest = nullptr;
}

}  // namespace platform
