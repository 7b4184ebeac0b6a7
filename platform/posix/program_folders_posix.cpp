#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/files.h"
#include "platform/posix/user_folders.h"

namespace platform {
namespace {

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// `dir` (no trailing '/') and `name` joined, without doubling the root's '/'.
std::string Joined(const std::string& dir, std::string_view name) {
    return (dir == "/" ? dir : dir + "/") + std::string(name);
}

std::string HomeDir() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return WithoutTrailingSlashes(home);
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] != '\0')
        return WithoutTrailingSlashes(found->pw_dir);
    return "/";
}

}  // namespace

bool RunsInstalled(const std::string& exeDir, const std::string& installedBinDir) {
    return exeDir == installedBinDir || ::access(exeDir.c_str(), W_OK | X_OK) != 0;
}

std::optional<std::string> DocumentsDirInUserDirs(std::string_view text, const std::string& home) {
    constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=\"";
    constexpr std::string_view kHome = "$HOME";
    std::optional<std::string> found;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        if (!line.starts_with(kKey)) continue;
        line.remove_prefix(kKey.size());
        std::string value;
        bool closed = false;
        for (std::size_t i = 0; i < line.size() && !closed; ++i) {
            if (line[i] == '"') {
                closed = true;
            } else if (line[i] == '\\' && i + 1 < line.size()) {
                value += line[++i];
            } else {
                value += line[i];
            }
        }
        if (!closed) continue;
        if (value.starts_with(kHome) &&
            (value.size() == kHome.size() || value[kHome.size()] == '/'))
            value = home + value.substr(kHome.size());
        else if (!value.starts_with('/'))
            continue;  // neither form the file may hold
        found = WithoutTrailingSlashes(value);
    }
    return found;
}

UserFolders UserFoldersOfThisUser() {
    const std::string home = HomeDir();
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is invalid, and ignored as the XDG rules ask.
    const std::string config = configHome != nullptr && configHome[0] == '/'
                                   ? WithoutTrailingSlashes(configHome)
                                   : Joined(home, ".config");

    std::string userDirs;
    std::optional<std::string> documents;
    if (LoadFile(Joined(config, "user-dirs.dirs"), userDirs) == 0)
        documents = DocumentsDirInUserDirs(userDirs, home);
    // xdg-user-dir reads the file into its environment: without the line, an exported
    // XDG_DOCUMENTS_DIR stands.
    const char* exported = std::getenv("XDG_DOCUMENTS_DIR");
    if (!documents && exported != nullptr && exported[0] == '/')
        documents = WithoutTrailingSlashes(exported);
    if (!documents) {
        const std::string usual = Joined(home, "Documents");
        documents = FolderExists(usual) ? usual : home;
    }
    return {Joined(config, ""), Joined(*documents, "")};
}

std::optional<UserFolders> InstalledProgramUserFolders(const std::string& exeDir) {
    if (!RunsInstalled(exeDir, TARVEL_INSTALLED_BINDIR)) return std::nullopt;
    return UserFoldersOfThisUser();
}

}  // namespace platform
