#pragma once
// Virtual ports: programs that play a serial device on a pseudo-terminal (the simulator,
// for one) register it by a symbolic link in a private folder, as virtual COM-port drivers
// register themselves in the registry on Windows.
//
// The folder is "ortavo-check/ports" under $XDG_RUNTIME_DIR, or "/tmp/ortavo-check-UID/ports"
// when that variable is unset or empty. Under /tmp another user can make the folder first and
// plant links in it, so a link is followed only under the one rule here, by the listing that
// shows it and by the opening alike (HoldPortPath).
//
// A folder is told by what it is (its device and inode), not by how a name spells it:
// /proc/self/root/tmp/..., a bind mount or a link to /tmp reach the same folder as the plain
// name. And what the rule judged is what is then used: the path is looked up once into
// descriptors that hold the folder and the object without opening them (O_PATH: no driver
// open), so that a name changed in between cannot swap in something else.

#include "base/posix/FileDescriptor.h"

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ortavo {

// The folder for this process's environment and effective user.
std::filesystem::path VirtualPortsFolder();
// Both places this user's folder may have: the one of this environment and the one under
// /tmp, which a program started without $XDG_RUNTIME_DIR registered its ports in.
std::vector<std::filesystem::path> VirtualPortsFolders();

// A folder itself (not a symbolic link to one), owned by the effective user, and not
// writable by its group or by others.
bool IsPrivateFolder(const std::filesystem::path& folder);

// Why no link in folder may be followed, or nullopt when folder and the folder above it are
// private folders themselves (neither is a symbolic link).
std::optional<std::string> VirtualPortsFolderObjection(const std::filesystem::path& folder);

// What a device path leads to, held by an O_PATH descriptor, or why it was not reached.
struct THeldPath {
    TFileDescriptor object;                // valid when reached and let pass
    int error = 0;                         // the system's error number when not reached
    std::optional<std::string> objection;  // the virtual-port rule's, when it refused
    bool virtualPort = false;              // the rule applied to path
};

// Looks path up as open() would, without opening it. The virtual-port rule applies when
// path is spelled below one of folders, or when the folder that holds what path names is one
// of folders or lies below one, by identity; then path is let pass only when that folder is
// one of them exactly, it and the folder above it are private (VirtualPortsFolderObjection),
// the entry there is a symbolic link, and what it leads to is a pseudo-terminal slave owned by
// the effective user. A folder whose own name leads through a symbolic link (which may be
// someone else's) counts as the folder it leads to only where someone other than root and
// the effective user may write into that one: a folder nobody else can write into holds no
// one else's links, and /dev stays /dev whatever another user's link leads to.
THeldPath HoldPortPath(const std::string& path, const std::vector<std::filesystem::path>& folders);

// Why link may not be followed as a virtual port of folder, or nullopt when it may
// (HoldPortPath's rule with folder alone).
std::optional<std::string> VirtualPortObjection(const std::filesystem::path& folder,
                                                const std::filesystem::path& link);

}  // namespace ortavo
