#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "decode/terminal.h"

namespace decode {
namespace {

HANDLE HandleOf(std::FILE* stream) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
}

}  // namespace

bool IsTerminal(std::FILE* stream) {
    DWORD mode = 0;
    return ::GetConsoleMode(HandleOf(stream), &mode) != 0;
}

bool TerminalShowsColour(std::FILE* stream) {
    // Not named by older headers.
    constexpr DWORD kVirtualTerminalProcessing = 0x0004;
    const HANDLE console = HandleOf(stream);
    DWORD mode = 0;
    if (!::GetConsoleMode(console, &mode)) return false;
    return (mode & kVirtualTerminalProcessing) ||
           ::SetConsoleMode(console, mode | kVirtualTerminalProcessing) != 0;
}

void UseBinaryMode(std::FILE* stream) {
    ::_setmode(::_fileno(stream), _O_BINARY);
}

}  // namespace decode
