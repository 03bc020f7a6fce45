#include "VirtualPorts.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

namespace ortavo {
namespace {

namespace fs = std::filesystem;

void MakePrivateFolder(const fs::path& folder) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::system_error(errno, std::generic_category(), "mkdir " + folder.string());
    if (!IsPrivateFolder(folder))
        throw std::runtime_error(folder.string() + " is not a private folder of this user");
}

}  // namespace

void MakeVirtualPortsFolder(const fs::path& folder) {
    MakePrivateFolder(folder.parent_path());
    MakePrivateFolder(folder);
}

std::vector<TPortEntry> ListVirtualPorts(const fs::path& folder) {
    std::vector<TPortEntry> ports;
    if (VirtualPortsFolderObjection(folder))
        return ports;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error); !error && entry != fs::directory_iterator();
         entry.increment(error)) {
        if (!VirtualPortObjection(folder, entry->path()))
            ports.push_back(
                {"virtual port " + entry->path().filename().string(), entry->path().string()});
    }
    std::sort(ports.begin(), ports.end(),
              [](const TPortEntry& a, const TPortEntry& b) { return a.port < b.port; });
    return ports;
}

}  // namespace ortavo
