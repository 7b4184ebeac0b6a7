#pragma once
#include <windows.h>

#include "platform/sys_error.h"

namespace platform {

// The code of the Win32 call that just failed; read right after it, before anything else runs.
inline SysError LastError() {
    return static_cast<SysError>(::GetLastError());
}

}  // namespace platform
