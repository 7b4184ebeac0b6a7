#include <windows.h>

#include <algorithm>

#include "platform/sys_error.h"

namespace platform {

std::string SystemErrorText(SysError code) {
    char buffer[256];
    // Language 0: the system picks it. No inserts: a text with %1 stays as written.
    const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, code, 0, buffer, sizeof buffer, nullptr);
    std::string text(buffer, buffer + std::min<DWORD>(n, sizeof buffer));
    while (!text.empty() && (text.back() == '.' || static_cast<unsigned char>(text.back()) <= ' '))
        text.pop_back();
    return text;
}

SysError OutOfMemoryError() {
    return ERROR_NOT_ENOUGH_MEMORY;
}

}  // namespace platform
