#pragma once
// How a port name becomes a device path on a system without COM names.

#include <filesystem>
#include <string>
#include <vector>

namespace ortavo {

// "COM" and a number n >= 1, in any letter case, names /dev/ttyS(n-1), so COM1 is
// /dev/ttyS0; a name that starts with "/" is a path already; any other name is a device
// name taken from /dev (ttyUSB0 -> /dev/ttyUSB0). A device name never leads out of /dev or
// into a folder of it: one that holds a "/" ("../tmp/x", "pts/ptmx") has no device, nor has
// the empty name; the result is then empty. Paths below /dev are written out in full
// ("/dev/pts/3"). devRoot stands for /dev.
//
// A registered virtual port goes by its link's name (ortavo-sim-21950): a device name that
// /dev does not hold is looked up in virtualPortsFolders, in their order, and is the first
// folder's entry of that name. /dev comes first, so that a name means the same device
// whether or not some program registered a link of that name; one found nowhere is
// /dev/NAME, which the opening then reports missing. Whether the link may be followed is
// the opening's question (HoldPortPath), as for a link named by its full path.
std::string DevicePathOf(const std::string& portName,
                         const std::filesystem::path& devRoot = "/dev",
                         const std::vector<std::filesystem::path>& virtualPortsFolders = {});

}  // namespace ortavo
