#pragma once
// "ortavo-query ports --json" on Linux: each port's identity (PortIdentity.h) as the members
// that follow its name and description.

#include "registry/posix/PortIdentity.h"
#include "base/posix/SystemRoots.h"
#include "base/posix/openrules/VirtualPortsFolder.h"

#include <filesystem>
#include <string>
#include <vector>

namespace ortavo::query {

// The identity of the device that a port name leads to, by the opening's own rule for names
// (COM3, ttyUSB0, /dev/serial/by-id/..., a virtual port's name): what --port, a settings
// file's Port= and the listing name. Nothing is opened.
TPortIdentity PortIdentityOf(
    const std::string& portName, const TSystemRoots& roots = {},
    const std::vector<std::filesystem::path>& virtualPortsFolders = VirtualPortsFolders());

// The identity as JSON members, each after ", ", for an object that names the port: "kind"
// ("usb", "uart" or "virtual"), then for a USB device "vendor_id", "product_id", "serial",
// "manufacturer", "product", "interface" (a number), "bus_path"; for a UART "driver",
// "type"; for a virtual port "link", "target"; then "by_id" and "by_path", arrays of paths.
// What is not known is left out, an empty array too. The device's words keep their exact
// text, in JSON's escapes. Empty for an empty identity.
std::string IdentityJsonMembers(const TPortIdentity& identity);

}  // namespace ortavo::query
