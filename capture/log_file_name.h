#pragma once
#include <string>

#include "platform/local_time.h"

// "DDMMYY_HHMMSS": the name of a capture log, without folder and extension, for the local date
// and time at which the capture began.
std::string LogFileStem(const platform::LocalDateTime& at);
