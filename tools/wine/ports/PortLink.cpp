#include "tools/wine/ports/PortLink.h"

#include <cerrno>
#include <system_error>
#include <unistd.h>

namespace ortavo::wineports {

// Made under a temporary name and renamed over the old one, so the link never dangles for
// a moment between two connections.
TPortLink::TPortLink(std::string linkPath, const std::string& target) : path_(std::move(linkPath)) {
    const std::string temporary = path_ + ".new";
    unlink(temporary.c_str());
    if (symlink(target.c_str(), temporary.c_str()) != 0 ||
        rename(temporary.c_str(), path_.c_str()) != 0)
        throw std::system_error(errno, std::generic_category(), "link " + path_);
}

TPortLink::~TPortLink() {
    unlink(path_.c_str());
}

std::string PortLinkPath(const std::string& folder, int number) {
    return folder + "/com" + std::to_string(number);
}

}  // namespace ortavo::wineports
