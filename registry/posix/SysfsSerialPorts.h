#pragma once
// The serial devices present on a Linux host, from sysfs: every entry of class/tty that is a
// serial line (TerminalKind.h) with a driver behind it, without virtual consoles,
// pseudo-terminals and the placeholder ports that the 8250 driver makes for UARTs that may
// not exist (type 0). No device is opened: attributes are read only from regular files and
// without blocking, so reading them cannot disturb a console, and a broken tree (a link loop,
// a FIFO) costs only what it hides, never the listing.

#include "registry/posix/PortEntry.h"
#include "base/posix/SystemRoots.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace ortavo {

// Sorted by the port's name without its trailing number, then by that number: ttyS2 < ttyS10
// < ttyUSB0. The entry's name: for a USB device the maker, product and serial
// number the kernel reports (its vendor and product numbers when it reports none of them),
// each control or format character in them shown as "?" (PrintableText.h);
// for other devices the driver and the UART's type by name ("serial8250 16550A"), or the
// driver alone for a type without a known name. An active kernel console
// (KernelConsoles.h) says so after the device's name: "serial 16550A (system console)". A
// name that two ports would share gets the port after it: "serial 16550A (ttyS1)". nullopt
// when class/tty cannot be read (sysfs not mounted: /sys then lacks it), with why in
// *unread when that is given; a class/tty without serial devices is an empty list.
std::optional<std::vector<TPortEntry>> ListSysfsSerialPorts(const TSystemRoots& roots,
                                                            std::error_code* unread = nullptr);

}  // namespace ortavo
