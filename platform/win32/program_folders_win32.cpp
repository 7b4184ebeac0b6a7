#include "platform/program_folders.h"

namespace platform {

// A Windows program comes as a zip to unpack anywhere: every copy is portable.
std::optional<UserFolders> InstalledProgramUserFolders(const std::string&) {
    return std::nullopt;
}

}  // namespace platform
