#pragma once
// "ortavo-query ports --json" on Windows: each port's identity (PortIdentity.h) as the
// members that follow its name and description, in the form the Linux listing gives its own.

#include "registry/win32/PortIdentity.h"

#include <string>
#include <vector>

namespace ortavo::query {

// The identity of the device that SetupAPI knows for a port name (COM7, \\.\COM7). Nothing is
// opened.
TPortIdentity PortIdentityOf(const std::string& portName,
                             const std::vector<TPortDevice>& devices = PortDevices());

// The identity as JSON members, each after ", ": "kind" ("usb", "bluetooth", "uart" or
// "virtual"), for a USB device "vendor_id", "product_id", "serial", "interface" (a number);
// then "friendly_name", "hardware_id", "instance_id", "location", "location_path", "driver".
// What is not known is left out. Empty for an empty identity.
std::string IdentityJsonMembers(const TPortIdentity& identity);

}  // namespace ortavo::query
