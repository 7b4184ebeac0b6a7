#pragma once
#include <chrono>
#include <cstddef>

class COMLib;

// Every capture whose thread has not ended yet, so the program can end without losing one.
namespace LiveCaptures {

void Add(COMLib* capture);
void Remove(COMLib* capture);
std::size_t Count();

// Asks every live capture to end after its read under way (at most 500 ms of reading).
void RequestStopAll();

// Waits until every capture has closed its port and saved its log, or until `timeout` passed.
// True when none is left.
bool WaitUntilNone(std::chrono::milliseconds timeout);

}  // namespace LiveCaptures
