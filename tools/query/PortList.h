#pragma once
// The host's serial ports for "ortavo-query ports", read from the registered serial ports
// as "Find COM-ports" reads them, and each port's identity (PortIdentity.h, from sysfs on
// Linux and SetupAPI on Windows: PortIdentityJson.h) for its JSON.

#include "tools/query/PortIdentityJson.h"
#include "registry/RegistryStore.h"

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

// A line of "ports --json", without its line end: {"name": ..., "description": ...} and
// the identity's members.
std::string PortJsonLine(const TListedPort& port, const TPortIdentity& identity);

}  // namespace ortavo::query
