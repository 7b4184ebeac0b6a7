#pragma once

namespace platform {

// Asks that the calling thread be woken ahead of busy ordinary programs. A capture thread sleeps
// nearly all the time, and every millisecond it wakes late for a byte is a millisecond its gap
// measurement is off: on a loaded machine that splits and merges frames. Where the system does
// not allow it, nothing changes.
void PreferPromptWakeUps();

}  // namespace platform
