#pragma once
#include <cstdio>

namespace platform {

// True when `stream` goes to a terminal (a binary format must not go there).
bool IsTerminal(std::FILE* stream);

// True when `stream` goes to a terminal that shows colour escape sequences. A Windows console
// is asked to take them; one that cannot (before Windows 10) shows plain text.
bool TerminalShowsColour(std::FILE* stream);

// Bytes pass through `stream` unchanged: no line-end translation, no end of input at Ctrl-Z.
void UseBinaryMode(std::FILE* stream);

}  // namespace platform
