#include "capture/live_captures.h"

#include <condition_variable>
#include <mutex>
#include <set>

#include "capture/comlib.h"

namespace LiveCaptures {
namespace {

struct Registry {
    std::mutex mutex;
    std::condition_variable changed;
    std::set<COMLib*> live;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

void Add(COMLib* capture) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.live.insert(capture);
}

void Remove(COMLib* capture) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.live.erase(capture);
    // Under the lock: once a waiter sees none left the program may end and destroy the registry,
    // so this (detached) thread must be done with the condition variable by then.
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
    for (COMLib* capture : r.live) capture->Terminate();
}

bool WaitUntilNone(std::chrono::milliseconds timeout) {
    Registry& r = TheRegistry();
    std::unique_lock lock(r.mutex);
    return r.changed.wait_for(lock, timeout, [&] { return r.live.empty(); });
}

}  // namespace LiveCaptures
