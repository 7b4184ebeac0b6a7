#pragma once
#include <string>

#include "platform/local_time.h"

// "DDMMYY_HHMMSS": the name of a capture log, without folder and extension, for the local date
// and time at which the capture began.
std::string LogFileStem(const platform::LocalDateTime& at);

// The local date and time a capture takes its log's name from. Tests may put their own source in
// its place; nullptr restores the system's clock.
using LocalTimeSource = platform::LocalDateTime (*)();
void SetLocalTimeSource(LocalTimeSource source);
platform::LocalDateTime CaptureStartTime();
