#pragma once
// Virtual ports: programs that play a serial device on a pseudo-terminal (the simulator,
// for one) register it by a symbolic link in a private folder, as virtual COM-port drivers
// register themselves in the registry on Windows.
//
// The folder is "ortavo-check/ports" under $XDG_RUNTIME_DIR, or "/tmp/ortavo-check-UID/ports"
// when that variable is unset or empty. Under /tmp another user can make the folder first and
// plant links in it, so a link is followed only under the one rule here, by the listing that
// shows it and by the opening alike (VirtualPortObjection).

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
// private.
std::optional<std::string> VirtualPortsFolderObjection(const std::filesystem::path& folder);

// Why link may not be followed as a virtual port of folder, or nullopt when it may: folder
// and the folder above it are private, link is a symbolic link right in folder, and its
// target (followed to its end) is a pseudo-terminal slave owned by the effective user.
std::optional<std::string> VirtualPortObjection(const std::filesystem::path& folder,
                                                const std::filesystem::path& link);

}  // namespace ortavo
