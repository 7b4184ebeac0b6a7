#include <windows.h>
#include <mmsystem.h>

#include "platform/tick.h"

namespace platform {

// The multimedia timer's count since the system started; its resolution is left as it is.
std::uint32_t MonotonicMillis() {
    return ::timeGetTime();
}

}  // namespace platform
