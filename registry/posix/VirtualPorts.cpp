#include "registry/posix/VirtualPorts.h"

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

// The link's name alone is what the opening looks up in the folder, but only while /dev
// holds nothing of that name (a link named ttyS0 must not stand for the console's UART).
std::string PortNameOf(const fs::path& link, const fs::path& devRoot) {
    std::error_code error;
    const std::string name = link.filename().string();
    if (fs::symlink_status(devRoot / name, error).type() == fs::file_type::not_found)
        return name;
    return link.string();
}

}  // namespace

void MakeVirtualPortsFolder(const fs::path& folder) {
    MakePrivateFolder(folder.parent_path());
    MakePrivateFolder(folder);
}

std::vector<TPortEntry> ListVirtualPorts(const fs::path& folder, const fs::path& devRoot) {
    std::vector<TPortEntry> ports;
    if (VirtualPortsFolderObjection(folder))
        return ports;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error); !error && entry != fs::directory_iterator();
         entry.increment(error)) {
        if (!VirtualPortObjection(folder, entry->path()))
            ports.push_back({"virtual port", PortNameOf(entry->path(), devRoot)});
    }
    std::sort(ports.begin(), ports.end(),
              [](const TPortEntry& a, const TPortEntry& b) { return a.port < b.port; });
    // Value names are unique; the first port keeps the plain name.
    for (std::size_t i = 1; i < ports.size(); ++i)
        ports[i].name += " (" + ports[i].port + ")";
    return ports;
}

}  // namespace ortavo
