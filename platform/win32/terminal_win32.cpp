#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include "platform/terminal.h"

namespace platform {
namespace {

HANDLE HandleOf(std::FILE* stream) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

}  // namespace

bool IsTerminal(std::FILE* stream) {
    // _isatty also says yes for NUL and other character devices; a console has a console mode.
    const HANDLE handle = HandleOf(stream);
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

bool TerminalShowsColour(std::FILE* stream) {
    // Not named by older headers.
    constexpr DWORD kVirtualTerminalProcessing = 0x0004;
    const HANDLE console = HandleOf(stream);
    DWORD mode = 0;
    if (console == INVALID_HANDLE_VALUE || !::GetConsoleMode(console, &mode)) return false;
    return (mode & kVirtualTerminalProcessing) ||
           ::SetConsoleMode(console, mode | kVirtualTerminalProcessing) != 0;
}

void UseBinaryMode(std::FILE* stream) {
    _setmode(_fileno(stream), _O_BINARY);
}

}  // namespace platform
