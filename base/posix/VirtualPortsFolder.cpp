/*
 * Works out where virtual ports are registered and decides whether a link there may be followed.
 * The checks go from the outside in: the folder above, the folder, the link, then its target. The
 * first to fail supplies the objection text, and nothing is remembered between calls.
 */
#include "VirtualPortsFolder.h"

#include "DeviceNumber.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace ortavo {

namespace fs = std::filesystem;

namespace {

// "a/./ports/" and "a/ports" are one folder.
fs::path Normal(const fs::path& path) {
    // "a/ports/" keeps an empty last element when normalized; unless it is dropped, parent_path()
    // would give the folder itself instead of the one above.
    const fs::path normal = path.lexically_normal();
    return normal.has_filename() ? normal : normal.parent_path();
}

// runtimeDir is $XDG_RUNTIME_DIR (nullptr or empty when unset).
fs::path VirtualPortsFolderFor(const char* runtimeDir, uid_t uid) {
    if (runtimeDir != nullptr && *runtimeDir != '\0')
        return fs::path(runtimeDir) / "ortavo-check" / "ports";
    return fs::path("/tmp") / ("ortavo-check-" + std::to_string(uid)) / "ports";
}

}  // namespace

fs::path VirtualPortsFolder() {
    return VirtualPortsFolderFor(std::getenv("XDG_RUNTIME_DIR"), geteuid());
}

std::vector<fs::path> VirtualPortsFolders() {
    std::vector<fs::path> folders{VirtualPortsFolder()};
    const fs::path underTmp = VirtualPortsFolderFor(nullptr, geteuid());
    // Without the variable both places are the same, which is then listed once.
    if (folders.front() != underTmp)
        folders.push_back(underTmp);
    return folders;
}

bool IsPrivateFolder(const fs::path& folder) {
    struct stat st {};
    // lstat does not follow a link, so a symbolic link to a folder fails S_ISDIR.
    return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::optional<std::string> VirtualPortsFolderObjection(const fs::path& given) {
    const fs::path folder = Normal(given);
    // The folder above counts too: whoever can write there could rename this one and put another
    // in its place.
    for (const fs::path& each : {folder.parent_path(), folder}) {
        if (!IsPrivateFolder(each))
            return each.string() + " is not a private folder of this user";
    }
    return std::nullopt;
}

std::optional<std::string> VirtualPortObjection(const fs::path& given, const fs::path& link) {
    const fs::path folder = Normal(given);
    if (std::optional<std::string> objection = VirtualPortsFolderObjection(folder))
        return objection;
    struct stat entry {};
    if (Normal(link).parent_path() != folder || lstat(link.c_str(), &entry) != 0 ||
        !S_ISLNK(entry.st_mode))
        return link.string() + " is no link in the virtual ports folder";
    struct stat target {};
    // stat follows the link, so type and owner are those of the target; a dangling link fails
    // here.
    if (stat(link.c_str(), &target) != 0 || !IsPseudoTerminalSlave(target) ||
        target.st_uid != geteuid())
        return link.string() + " leads to no pseudo-terminal of this user";
    return std::nullopt;
}

}  // namespace ortavo
