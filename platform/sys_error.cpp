#include "platform/sys_error.h"

#include "platform/os_error_text.h"

namespace platform {

std::string SystemErrorText(SysError code) {
    std::string text = os::RawErrorText(code);
    while (!text.empty() && (text.back() == '.' || static_cast<unsigned char>(text.back()) <= ' '))
        text.pop_back();
    return text;
}

}  // namespace platform
