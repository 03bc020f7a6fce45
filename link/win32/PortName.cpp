/*
 * Puts the device namespace before a port name once: COM10 becomes \\.\COM10.
 */
#include "link/win32/PortName.h"

namespace ortavo {

std::string DevicePathOf(const std::string& portName) {
    constexpr const char* kDeviceNamespace = "\\\\.\\";
    if (portName.starts_with(kDeviceNamespace))
        return portName;
    return kDeviceNamespace + portName;
}

}  // namespace ortavo
