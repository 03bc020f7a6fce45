#include "base/posix/openrules/VirtualPortsFolder.h"

#include "base/posix/openrules/DeviceNumber.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace ortavo {

namespace fs = std::filesystem;

namespace {

// "a/./ports/" and "a/ports" are one folder.
fs::path Normal(const fs::path& path) {
    const fs::path normal = path.lexically_normal();
    return normal.has_filename() ? normal : normal.parent_path();
}

// Somewhere below folder, not folder itself.
bool IsBelow(const fs::path& path, const fs::path& folder) {
    const fs::path relative = Normal(path).lexically_relative(Normal(folder));
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

// runtimeDir is $XDG_RUNTIME_DIR (nullptr or empty when unset).
fs::path VirtualPortsFolderFor(const char* runtimeDir, uid_t uid) {
    if (runtimeDir != nullptr && *runtimeDir != '\0')
        return fs::path(runtimeDir) / "ortavo-check" / "ports";
    return fs::path("/tmp") / ("ortavo-check-" + std::to_string(uid)) / "ports";
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsPrivate(const struct stat& info) {
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Only root and the effective user can have put anything into it.
bool OnlyOursToWrite(const struct stat& info) {
    return (info.st_uid == 0 || info.st_uid == geteuid()) &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::optional<struct stat> StatOf(int fd) {
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0)
        return std::nullopt;
    return info;
}

TFileDescriptor OpenFolder(int at, const fs::path& name, int flags = 0) {
    return TFileDescriptor(openat(at, name.empty() ? "." : name.c_str(),
                                  O_PATH | O_DIRECTORY | O_CLOEXEC | flags));
}

// One virtual ports folder as it is now: the folder and the one above it, each taken as
// itself (a symbolic link in their place is no folder), and where its name leads.
struct TPortsFolder {
    fs::path spelled;
    std::optional<struct stat> itself;   // when it and the folder above are folders themselves
    std::optional<struct stat> reached;  // what the name leads to, links followed
    std::optional<std::string> objection;
};

TPortsFolder PortsFolderOf(const fs::path& given) {
    TPortsFolder folder{Normal(given), std::nullopt, std::nullopt, std::nullopt};
    const TFileDescriptor above = OpenFolder(AT_FDCWD, folder.spelled.parent_path(), O_NOFOLLOW);
    const std::optional<struct stat> aboveInfo = StatOf(above.Get());
    if (aboveInfo) {
        const TFileDescriptor itself = OpenFolder(above.Get(), folder.spelled.filename(), O_NOFOLLOW);
        folder.itself = StatOf(itself.Get());
    }
    if (!aboveInfo || !IsPrivate(*aboveInfo))
        folder.objection = folder.spelled.parent_path().string() + " is not a private folder of this user";
    else if (!folder.itself || !IsPrivate(*folder.itself))
        folder.objection = folder.spelled.string() + " is not a private folder of this user";
    folder.reached = StatOf(OpenFolder(AT_FDCWD, folder.spelled).Get());
    return folder;
}

// Whether the folder held as here is folder. One whose name leads through a link is what that
// link leads to only where others may have put links.
bool IsFolder(const TPortsFolder& folder, const struct stat& here) {
    if (folder.itself)
        return SameFile(here, *folder.itself);
    return folder.reached && SameFile(here, *folder.reached) && !OnlyOursToWrite(here);
}

// Marks every folder that the held folder is, or lies below: the walk up by ".." follows the
// folders as they are, across mounts, to the root, whose ".." is itself.
void MarkHoldingFolders(int held, const std::vector<TPortsFolder>& folders,
                        std::vector<bool>& applies) {
    TFileDescriptor here = OpenFolder(held, ".");
    std::optional<struct stat> info = StatOf(here.Get());
    while (info) {
        for (std::size_t i = 0; i < folders.size(); ++i) {
            if (IsFolder(folders[i], *info))
                applies[i] = true;
        }
        TFileDescriptor above = OpenFolder(here.Get(), "..");
        const std::optional<struct stat> aboveInfo = StatOf(above.Get());
        if (!aboveInfo || SameFile(*aboveInfo, *info))
            break;
        here = std::move(above);
        info = aboveInfo;
    }
}

// The rule for a path that folder's rule applies to; held is the folder that holds the entry
// name (-1 when it could not be reached), object what the entry leads to.
std::optional<std::string> Objection(const TPortsFolder& folder, int held,
                                     const std::string& name, int object,
                                     const std::string& link) {
    if (folder.objection)
        return folder.objection;
    const std::optional<struct stat> heldInfo = StatOf(held);
    struct stat entry {};
    if (!heldInfo || !SameFile(*heldInfo, *folder.itself) ||
        fstatat(held, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(entry.st_mode))
        return link + " is no link in the virtual ports folder";
    const std::optional<struct stat> target = StatOf(object);
    if (!target || !IsPseudoTerminalSlave(*target) || target->st_uid != geteuid())
        return link + " leads to no pseudo-terminal of this user";
    return std::nullopt;
}

}  // namespace

fs::path VirtualPortsFolder() {
    return VirtualPortsFolderFor(std::getenv("XDG_RUNTIME_DIR"), geteuid());
}

std::vector<fs::path> VirtualPortsFolders() {
    std::vector<fs::path> folders{VirtualPortsFolder()};
    const fs::path underTmp = VirtualPortsFolderFor(nullptr, geteuid());
    if (folders.front() != underTmp)
        folders.push_back(underTmp);
    return folders;
}

bool IsPrivateFolder(const fs::path& folder) {
    struct stat st {};
    return lstat(folder.c_str(), &st) == 0 && IsPrivate(st);
}

std::optional<std::string> VirtualPortsFolderObjection(const fs::path& folder) {
    return PortsFolderOf(folder).objection;
}

// The folder is taken from the path's own spelling, so that the entry is looked up in the
// folder the kernel would look it up in ("a/link/../x" is x in the folder above link's target).
THeldPath HoldPortPath(const std::string& path, const std::vector<fs::path>& folders) {
    std::vector<TPortsFolder> portsFolders;
    std::vector<bool> applies;
    for (const fs::path& folder : folders) {
        portsFolders.push_back(PortsFolderOf(folder));
        applies.push_back(IsBelow(path, folder));
    }
    const fs::path spelled(path);
    const std::string name = spelled.has_filename() ? spelled.filename().string() : ".";
    THeldPath held;
    const TFileDescriptor folder = OpenFolder(AT_FDCWD, spelled.parent_path());
    if (!folder.Valid())
        held.error = errno;
    else if (!portsFolders.empty())
        MarkHoldingFolders(folder.Get(), portsFolders, applies);
    if (folder.Valid()) {
        held.object = TFileDescriptor(openat(folder.Get(), name.c_str(), O_PATH | O_CLOEXEC));
        if (!held.object.Valid())
            held.error = errno;
    }
    const std::string link = Normal(spelled).string();
    for (std::size_t i = 0; i < portsFolders.size() && !held.objection; ++i) {
        if (!applies[i])
            continue;
        held.virtualPort = true;
        held.objection = Objection(portsFolders[i], folder.Get(), name, held.object.Get(), link);
    }
    if (held.objection)
        held.object.Reset();
    return held;
}

std::optional<std::string> VirtualPortObjection(const fs::path& folder, const fs::path& link) {
    const THeldPath held = HoldPortPath(link.string(), {folder});
    if (held.objection)
        return held.objection;
    if (!held.virtualPort)
        return Normal(link).string() + " is no link in the virtual ports folder";
    return std::nullopt;
}

}  // namespace ortavo
