#include <windows.h>

#include <vector>

#include "platform/exe_dir.h"

namespace platform {

// The module's own path, cut after its last '\' or ':'.
std::string ExecutableDir() {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD n =
            ::GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return ".\\";
        if (n < buffer.size()) {
            const std::string path(buffer.data(), n);
            return path.substr(0, path.find_last_of("\\:") + 1);
        }
        buffer.resize(buffer.size() * 2);  // cut short: the path is longer than the buffer
    }
}

}  // namespace platform
