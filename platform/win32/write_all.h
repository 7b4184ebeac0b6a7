#pragma once
#include <windows.h>

#include <string_view>

#include "platform/sys_error.h"
#include "platform/win32/last_error.h"

namespace platform {

// Writes all of `rest` to `handle`; a write that takes nothing counts as a full disk. On failure
// `rest` holds what did not go out, so the caller can tell whether part of it did.
inline SysError WriteAll(HANDLE handle, std::string_view& rest) {
    while (!rest.empty()) {
        DWORD written = 0;
        if (!::WriteFile(handle, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr))
            return LastError();
        if (written == 0) return ERROR_HANDLE_DISK_FULL;
        rest.remove_prefix(written);
    }
    return 0;
}

}  // namespace platform
