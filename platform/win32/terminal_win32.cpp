#include <windows.h>
#include <io.h>

#include "platform/terminal.h"

namespace platform {

bool IsTerminal(std::FILE* stream) {
    // _isatty also says yes for NUL and other character devices; a console has a console mode.
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

}  // namespace platform
