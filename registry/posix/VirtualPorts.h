#pragma once
// The virtual ports folder (VirtualPortsFolder.h: where it is, which of its links are
// trusted): making it, and the ports it holds.

#include "PortEntry.h"
#include "VirtualPortsFolder.h"

#include <filesystem>
#include <vector>

namespace ortavo {

// Makes folder and the folder above it with mode 0700 where missing. Raises
// std::system_error when a folder cannot be made, std::runtime_error when one that exists is
// not private.
void MakeVirtualPortsFolder(const std::filesystem::path& folder);

// One entry per link in folder that VirtualPortObjection lets pass, sorted by the link's
// name: name "virtual port " and the link's name, port the link's full path. Empty when the
// folder or the folder above it is missing or not private.
std::vector<TPortEntry> ListVirtualPorts(const std::filesystem::path& folder);

}  // namespace ortavo
