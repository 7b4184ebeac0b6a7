#pragma once
#include <string>

// Where the Windows build put its programs (set by CMake).
inline std::string WindowsProgram(const std::string& name) {
    return std::string(TARVEL_WINDOWS_BUILD_DIR) + "/" + name;
}
