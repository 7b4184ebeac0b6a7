#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/program_folders.h"

// How a POSIX program tells an installed copy of itself and finds its user's folders.
namespace platform {

// True when a program running from `exeDir` is an installed one: run from the folder it was
// installed into (which root may write to, yet is no place for a user's files), or from a folder
// that cannot take its files.
bool RunsInstalled(const std::string& exeDir, const std::string& installedBinDir);

// The documents folder named in the text of a user-dirs.dirs file: the last XDG_DOCUMENTS_DIR
// line whose value, in double quotes with backslash escapes, is "$HOME" followed by '/' and more,
// or an absolute path. Without a trailing '/'; nullopt when no line names one. `home` has no
// trailing '/'.
std::optional<std::string> DocumentsDirInUserDirs(std::string_view text, const std::string& home);

// The user's folders as the environment gives them: $XDG_CONFIG_HOME (when absolute) or
// ~/.config; the documents folder that user-dirs.dirs in that folder names, else an absolute
// $XDG_DOCUMENTS_DIR (as xdg-user-dir DOCUMENTS answers), else ~/Documents when it is a folder,
// else ~. The home folder is $HOME, else the user database's.
UserFolders UserFoldersOfThisUser();

}  // namespace platform
