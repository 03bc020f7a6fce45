#pragma once
// The steps by which the port listing and a port's identity find their way from a class/tty
// entry to the device behind it: its attributes, the USB device above it, the device that a
// UART's driver is bound to. Nothing here leaves the devices folder it is given.

#include <filesystem>
#include <optional>
#include <string>

namespace ortavo {

// The first line of a sysfs attribute without its line end and trailing blanks; nullopt
// (SysfsAttribute: empty) when it cannot be read.
std::optional<std::string> ReadSysfsAttribute(const std::filesystem::path& file);
std::string SysfsAttribute(const std::filesystem::path& file);

// A serial-core port's real device (the one whose driver the operator knows, serial8250 say):
// the first one above it on another bus, or device itself when that one has no driver.
std::filesystem::path UartDriverDevice(std::filesystem::path device,
                                       const std::filesystem::path& devicesRoot);

// The USB device directory (the one with idVendor and idProduct) at or above device, if any,
// below devicesRoot.
std::optional<std::filesystem::path> UsbDeviceOf(std::filesystem::path device,
                                                 const std::filesystem::path& devicesRoot);

}  // namespace ortavo
