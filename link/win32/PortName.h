#pragma once
// How a port name becomes the path that CreateFile opens on Windows.

#include <string>

namespace ortavo {

// The name in the device namespace, "\\.\" and the name, which reaches COM10 and above and
// names such as CNCA0 as well as COM1; a name given in that namespace already ("\\.\COM7")
// is taken as it is.
std::string DevicePathOf(const std::string& portName);

}  // namespace ortavo
