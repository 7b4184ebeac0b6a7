#include <unistd.h>

#include "platform/terminal.h"

namespace platform {

bool IsTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}

bool TerminalShowsColour(std::FILE* stream) {
    return IsTerminal(stream);
}

void UseBinaryMode(std::FILE*) {}

}  // namespace platform
