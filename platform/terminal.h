#pragma once
#include <cstdio>

namespace platform {

// True when `stream` goes to a terminal (for colour).
bool IsTerminal(std::FILE* stream);

}  // namespace platform
