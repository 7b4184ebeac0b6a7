#pragma once
#include <cerrno>

#include "platform/sys_error.h"

namespace platform {

// The code of the system call that just failed; read right after it, before anything can
// overwrite errno.
inline SysError LastError() {
    return static_cast<SysError>(errno);
}

}  // namespace platform
