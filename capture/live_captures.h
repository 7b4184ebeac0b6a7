#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/stoppable_capture.h"
#include "platform/sys_error.h"

// Every capture whose thread has not ended yet, so the program can end without losing one.
namespace LiveCaptures {

void Add(StoppableCapture* capture);
void Remove(StoppableCapture* capture);
std::size_t Count();

// Asks every live capture to end after its read under way (at most 500 ms of reading).
void RequestStopAll();

// Waits until every capture has closed its port and completed its log, or until `timeout`
// passed. True when none is left.
bool WaitUntilNone(std::chrono::milliseconds timeout);
// Waits until every capture has ended, however long its last write takes.
void WaitUntilNone();

// A log that a capture had to give up before it was complete, because the program was closing
// while the disk still refused it.
struct IncompleteLog {
    std::string path;
    std::uint64_t missingBytes = 0;
    std::uint64_t missingLines = 0;
    platform::SysError error = 0;
};
void ReportIncompleteLog(IncompleteLog log);
// The logs reported so far, each once.
std::vector<IncompleteLog> TakeIncompleteLogs();

}  // namespace LiveCaptures
