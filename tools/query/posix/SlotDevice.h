#pragma once
// Which device each slot's port stands for, found without opening it, so that two slots never
// share one device: two threads on one line would take each other's replies.

#include "tools/query/Slot.h"
#include "base/posix/SystemRoots.h"
#include "base/posix/openrules/VirtualPortsFolder.h"

#include <filesystem>
#include <string>
#include <vector>

namespace ortavo::query {

// Raises EUsage naming the first two slots whose ports reach the same device: the same
// character device (its device number, whatever links or names lead to it), the same file,
// or, for a port that is not there, the same path.
void CheckDistinctDevices(
    const std::vector<TSlot>& slots, const TSystemRoots& roots = {},
    const std::vector<std::filesystem::path>& virtualPortsFolders = VirtualPortsFolders());

// Whether the port's name leads to something now (a link to nothing does not), looked at
// without opening it.
bool PortIsThere(
    const std::string& port, const TSystemRoots& roots = {},
    const std::vector<std::filesystem::path>& virtualPortsFolders = VirtualPortsFolders());

}  // namespace ortavo::query
