#pragma once
#include <string>

namespace platform {

// The folder of the running executable file, ending in the path delimiter.
std::string ExecutableDir();

}  // namespace platform
