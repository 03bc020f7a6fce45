#pragma once
// The serial devices present on a Linux host, from sysfs: every entry of class/tty that is a
// serial line (TerminalKind.h) with a driver behind it, without virtual consoles,
// pseudo-terminals and the placeholder ports that the 8250 driver makes for UARTs that may
// not exist (type 0). No device is opened: attributes are read only from regular files and
// without blocking, so reading them cannot disturb a console, and a broken tree (a link loop,
// a FIFO) costs only what it hides, never the listing.

#include "PortEntry.h"
#include "SystemRoots.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace ortavo {

// Sorted by PortOrderLess. The entry's name: for a USB device its /dev/serial/by-id name, or
// else the maker, product and serial number the kernel reports; for other devices the driver
// and the device's path under sysfs; control characters in it show as "?". An active kernel
// console (KernelConsoles.h) says so after the device's name: "serial (system console)
// /devices/...". nullopt when class/tty cannot be read.
std::optional<std::vector<TPortEntry>> ListSysfsSerialPorts(const TSystemRoots& roots);

// By the name without its trailing number, then by that number: ttyS2 < ttyS10 < ttyUSB0.
bool PortOrderLess(std::string_view a, std::string_view b);

}  // namespace ortavo
