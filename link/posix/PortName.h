#pragma once
// How a port name becomes a device path on a system without COM names.

#include <string>

namespace ortavo {

// "COM" and a number n >= 1, in any letter case, names /dev/ttyS(n-1), so COM1 is
// /dev/ttyS0; a name that starts with "/" is a path already; any other name is taken from
// /dev (ttyUSB0 -> /dev/ttyUSB0). The empty name has no device: the result is empty.
std::string DevicePathOf(const std::string& portName);

}  // namespace ortavo
