#include <cstdlib>
#include <stdexcept>

#include "extcap/wireshark_folders.h"

namespace extcap {
namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

WiresharkFolders UserWiresharkFolders() {
    const std::string home = Variable("HOME");
    std::string config = Variable("XDG_CONFIG_HOME");
    // The XDG rule: a relative path is to be ignored.
    if (config.empty() || config.front() != '/') {
        if (home.empty()) throw std::runtime_error("neither HOME nor XDG_CONFIG_HOME is set");
        config = home + "/.config";
    }
    WiresharkFolders folders;
    folders.extcap.push_back(config + "/wireshark/extcap");
    if (!home.empty()) folders.extcap.push_back(home + "/.local/lib/wireshark/extcap");
    folders.plugins = config + "/wireshark/plugins";
    return folders;
}

std::string ProgramFileName() {
    return "tarvel-extcap";
}

}  // namespace extcap
