#pragma once
// How a port name becomes a device path on a system without COM names.

#include <filesystem>
#include <string>

namespace ortavo {

// "COM" and a number n >= 1, in any letter case, names /dev/ttyS(n-1), so COM1 is
// /dev/ttyS0; a name that starts with "/" is a path already; any other name is a device
// name taken from /dev (ttyUSB0 -> /dev/ttyUSB0). A device name never leads out of /dev or
// into a folder of it: one that holds a "/" ("../tmp/x", "pts/ptmx") has no device, nor has
// the empty name; the result is then empty. Paths below /dev are written out in full
// ("/dev/pts/3"). devRoot stands for /dev.
std::string DevicePathOf(const std::string& portName,
                         const std::filesystem::path& devRoot = "/dev");

}  // namespace ortavo
