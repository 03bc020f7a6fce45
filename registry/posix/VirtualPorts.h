#pragma once
// Virtual ports: programs that play a serial device on a pseudo-terminal (the simulator,
// for one) register it by a symbolic link in a private folder, as virtual COM-port drivers
// register themselves in the registry on Windows.
//
// The folder is "ortavo-check/ports" under $XDG_RUNTIME_DIR, or "/tmp/ortavo-check-UID/ports"
// when that variable is unset or empty. It and the folder above it are made with mode 0700
// and read only while they are private (see IsPrivateFolder), so that a folder another user
// planted under /tmp cannot slip ports into the list.

#include "PortEntry.h"

#include <sys/types.h>

#include <filesystem>
#include <vector>

namespace ortavo {

// The folder for this process's environment and effective user.
std::filesystem::path VirtualPortsFolder();
// The rule behind it: runtimeDir is $XDG_RUNTIME_DIR (nullptr or empty when unset).
std::filesystem::path VirtualPortsFolderFor(const char* runtimeDir, uid_t uid);

// Makes folder and the folder above it with mode 0700 where missing. Raises
// std::system_error when a folder cannot be made, std::runtime_error when one that exists is
// not private.
void MakeVirtualPortsFolder(const std::filesystem::path& folder);

// A folder itself (not a symbolic link to one), owned by the effective user, and not
// writable by its group or by others.
bool IsPrivateFolder(const std::filesystem::path& folder);

// One entry per symbolic link in folder whose target is an existing pseudo-terminal,
// sorted by the link's name: name "virtual port " and the link's name, port the link's full
// path. Other files and dangling links are skipped. Empty when the folder or the folder above
// it is missing or not private.
std::vector<TPortEntry> ListVirtualPorts(const std::filesystem::path& folder);

}  // namespace ortavo
