#pragma once
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/posix/last_error.h"

namespace platform {

// Writes all of `rest` to `fd`, going on where a signal cut a write short. On failure `rest`
// holds what did not go out, so the caller can tell whether part of it did.
inline SysError WriteAll(int fd, std::string_view& rest) {
    while (!rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return LastError();
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

}  // namespace platform
