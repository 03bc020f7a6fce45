#include "VirtualPorts.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

namespace ortavo {
namespace {

namespace fs = std::filesystem;

// Unix98 pseudo-terminal slaves (/dev/pts/N) have the majors 136 to 143.
constexpr unsigned kFirstPtySlaveMajor = 136;
constexpr unsigned kLastPtySlaveMajor = 143;

bool IsPseudoTerminal(const struct stat& st) {
    return S_ISCHR(st.st_mode) && major(st.st_rdev) >= kFirstPtySlaveMajor &&
           major(st.st_rdev) <= kLastPtySlaveMajor;
}

// A link whose target (followed to its end) is a pseudo-terminal that exists.
bool IsLinkToPseudoTerminal(const fs::path& path) {
    struct stat link {};
    struct stat target {};
    return lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
           stat(path.c_str(), &target) == 0 && IsPseudoTerminal(target);
}

void MakePrivateFolder(const fs::path& folder) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::system_error(errno, std::generic_category(), "mkdir " + folder.string());
    if (!IsPrivateFolder(folder))
        throw std::runtime_error(folder.string() + " is not a private folder of this user");
}

}  // namespace

fs::path VirtualPortsFolderFor(const char* runtimeDir, uid_t uid) {
    if (runtimeDir != nullptr && *runtimeDir != '\0')
        return fs::path(runtimeDir) / "ortavo-check" / "ports";
    return fs::path("/tmp") / ("ortavo-check-" + std::to_string(uid)) / "ports";
}

fs::path VirtualPortsFolder() {
    return VirtualPortsFolderFor(getenv("XDG_RUNTIME_DIR"), geteuid());
}

bool IsPrivateFolder(const fs::path& folder) {
    struct stat st {};
    return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

void MakeVirtualPortsFolder(const fs::path& folder) {
    MakePrivateFolder(folder.parent_path());
    MakePrivateFolder(folder);
}

std::vector<TPortEntry> ListVirtualPorts(const fs::path& folder) {
    std::vector<TPortEntry> ports;
    if (!IsPrivateFolder(folder.parent_path()) || !IsPrivateFolder(folder))
        return ports;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error); !error && entry != fs::directory_iterator();
         entry.increment(error)) {
        if (IsLinkToPseudoTerminal(entry->path()))
            ports.push_back(
                {"virtual port " + entry->path().filename().string(), entry->path().string()});
    }
    std::sort(ports.begin(), ports.end(),
              [](const TPortEntry& a, const TPortEntry& b) { return a.port < b.port; });
    return ports;
}

}  // namespace ortavo
