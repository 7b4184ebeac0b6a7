#pragma once
#include <cstdio>

namespace decode {

// True when `stream` goes to a terminal (for colour).
bool IsTerminal(std::FILE* stream);

}  // namespace decode
