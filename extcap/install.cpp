#include "extcap/install.h"

#include <filesystem>

namespace extcap {
namespace fs = std::filesystem;
namespace {

std::string CopyInto(const fs::path& from, const std::string& folder) {
    fs::create_directories(folder);
    const fs::path to = fs::path(folder) / from.filename();
    // Over a copy of itself that may be running: a new file in its place, never written into.
    fs::path fresh = to;
    fresh += ".new";
    fs::copy_file(from, fresh, fs::copy_options::overwrite_existing);
    fs::rename(fresh, to);
    return to.string();
}

std::vector<fs::path> Installed(const WiresharkFolders& folders) {
    std::vector<fs::path> files;
    for (const auto& folder : folders.extcap) files.push_back(fs::path(folder) / ProgramFileName());
    files.push_back(fs::path(folders.plugins) / kDissectorFileName);
    return files;
}

}  // namespace

std::vector<std::string> Install(const std::string& programDir, const WiresharkFolders& folders) {
    const fs::path dissector = fs::path(programDir) / kDissectorFileName;
    // Checked first, so a failed install leaves nothing half-done.
    if (!fs::is_regular_file(dissector))
        throw fs::filesystem_error("the dissector is not beside the program", dissector,
                                   std::make_error_code(std::errc::no_such_file_or_directory));
    std::vector<std::string> written;
    for (const auto& folder : folders.extcap)
        written.push_back(CopyInto(fs::path(programDir) / ProgramFileName(), folder));
    written.push_back(CopyInto(dissector, folders.plugins));
    return written;
}

std::vector<std::string> Uninstall(const WiresharkFolders& folders) {
    std::vector<std::string> removed;
    for (const auto& file : Installed(folders))
        if (fs::remove(file)) removed.push_back(file.string());
    return removed;
}

}  // namespace extcap
