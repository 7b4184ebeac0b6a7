#include "capture/live_captures.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <utility>

namespace LiveCaptures {
namespace {

struct Registry {
    std::mutex mutex;
    std::condition_variable changed;
    std::set<StoppableCapture*> live;
    std::vector<IncompleteLog> incomplete;
};

// Never destroyed: a capture thread may still be leaving it while the program ends.
Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

}  // namespace

void Add(StoppableCapture* capture) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.live.insert(capture);
}

void Remove(StoppableCapture* capture) {
    Registry& r = TheRegistry();
    // Notified under the lock, so a waiter cannot go on (and the program end) mid-notify.
    std::lock_guard lock(r.mutex);
    r.live.erase(capture);
    r.changed.notify_all();
}

std::size_t Count() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return r.live.size();
}

void RequestStopAll() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    for (StoppableCapture* capture : r.live) capture->Terminate();
}

bool WaitUntilNone(std::chrono::milliseconds timeout) {
    Registry& r = TheRegistry();
    std::unique_lock lock(r.mutex);
    return r.changed.wait_for(lock, timeout, [&] { return r.live.empty(); });
}

void WaitUntilNone() {
    Registry& r = TheRegistry();
    std::unique_lock lock(r.mutex);
    r.changed.wait(lock, [&] { return r.live.empty(); });
}

void ReportIncompleteLog(IncompleteLog log) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.incomplete.push_back(std::move(log));
}

std::vector<IncompleteLog> TakeIncompleteLogs() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return std::exchange(r.incomplete, {});
}

}  // namespace LiveCaptures
