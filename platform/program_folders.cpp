#include "platform/program_folders.h"

#include "platform/exe_dir.h"

namespace platform {

ProgramFolders ChooseProgramFolders(const std::string& exeDir,
                                    const std::optional<UserFolders>& user) {
    if (!user) return {exeDir, exeDir};
    // Folder names as users look for them: lower case among the config folders, the program's
    // name as the window shows it among their documents.
    return {user->config + "tarvel/", user->documents + "TARVEL/"};
}

ProgramFolders ThisProgramFolders() {
    const std::string exeDir = ExecutableDir();
    return ChooseProgramFolders(exeDir, InstalledProgramUserFolders(exeDir));
}

}  // namespace platform
