#pragma once
// The host's serial ports for "ortavo-query ports", read from the registered serial ports
// as "Find COM-ports" reads them, and each port's identity (PortIdentity.h) for its JSON.

#include "PortIdentity.h"
#include "RegistryStore.h"
#include "SystemRoots.h"
#include "VirtualPortsFolder.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ortavo::query {

struct TListedPort {
    std::string Name;         // what the port component opens (the value's data)
    std::string Description;  // which device it is (the value's name)
};

struct TPortList {
    std::vector<TListedPort> Ports;
    // What the store could not read (TRegistryStore::UnreadSource), so that the list is not
    // all the host's ports; empty when it read everything.
    std::string Unread;
};

// In the registry's order. No key gives no ports. Raises ERegistryException at the first
// value that is not text or cannot be fetched.
TPortList ListPorts(std::unique_ptr<TRegistryStore> store);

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

// A line of "ports --json", without its line end: {"name": ..., "description": ...} and
// the identity's members.
std::string PortJsonLine(const TListedPort& port, const TPortIdentity& identity);

}  // namespace ortavo::query
