#pragma once
#include <optional>
#include <string>

namespace platform {

// Where the program keeps its files; each folder ends in the path delimiter.
struct ProgramFolders {
    std::string settings;  // tarvel.ini
    std::string logs;      // the capture logs
};

// The user's own folders, each ending in the path delimiter.
struct UserFolders {
    std::string config;     // programs' settings
    std::string documents;  // the user's documents
};

// A program whose folder takes its files (a copied or portable program, build/, every Windows
// copy) keeps them beside itself. An installed one keeps tarvel.ini in "tarvel" under the user's
// config folder and the capture logs in "TARVEL" under the documents folder.
ProgramFolders ChooseProgramFolders(const std::string& exeDir,
                                    const std::optional<UserFolders>& user);

// The user's folders when the program running from `exeDir` is an installed one; nullopt when it
// keeps its files beside itself. One file per OS.
std::optional<UserFolders> InstalledProgramUserFolders(const std::string& exeDir);

// This program's folders, chosen anew at each call (the user's folders may change between calls).
ProgramFolders ThisProgramFolders();

}  // namespace platform
