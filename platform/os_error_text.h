#pragma once
#include <string>

#include "platform/sys_error.h"

namespace platform::os {

// The system's message for `code` as the system gives it; empty when it has none.
std::string RawErrorText(SysError code);

}  // namespace platform::os
