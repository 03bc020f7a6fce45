#pragma once
// The virtual ports folder (VirtualPortsFolder.h: where it is, which of its links are
// trusted): making it, and the ports it holds.

#include "registry/posix/PortEntry.h"
#include "base/posix/openrules/VirtualPortsFolder.h"

#include <filesystem>
#include <vector>

namespace ortavo {

// Makes folder and the folder above it with mode 0700 where missing. Raises
// std::system_error when a folder cannot be made, std::runtime_error when one that exists is
// not private.
void MakeVirtualPortsFolder(const std::filesystem::path& folder);

// One entry per link in folder that VirtualPortObjection lets pass, sorted by port: name
// "virtual port", port the link's name (ortavo-sim-21950), by which the opening finds it, or
// the link's full path when devRoot (/dev) holds an entry of that name. The name of the
// second port and those after it ends in the port in brackets, so that names stay unique.
// Empty when the folder or the folder above it is missing or not private.
std::vector<TPortEntry> ListVirtualPorts(const std::filesystem::path& folder,
                                         const std::filesystem::path& devRoot = "/dev");

}  // namespace ortavo
