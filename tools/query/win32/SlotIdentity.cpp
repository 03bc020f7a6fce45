#include "tools/query/SlotIdentity.h"

#include "tools/query/win32/PortIdentityJson.h"

namespace ortavo::query {
namespace {

void Add(TIdentity& identity, const char* field, const std::optional<std::string>& value) {
    if (value && !value->empty())
        identity.emplace_back(field, *value);
}

}  // namespace

// The fields of SetupAPI's identity under the names that "ports --json" gives them on
// Windows; where they mean what a Linux field means (the USB ids, the place of the socket,
// the driver), the Linux name's place in the order.
TIdentity SlotIdentity(const std::string& port) {
    const TPortIdentity found = PortIdentityOf(port);
    TIdentity identity;
    if (found.usb) {
        Add(identity, "vendor_id", found.usb->vendorId);
        Add(identity, "product_id", found.usb->productId);
        Add(identity, "serial", found.usb->serial);
        if (found.usb->interfaceNumber)
            identity.emplace_back("interface", std::to_string(*found.usb->interfaceNumber));
    }
    Add(identity, "friendly_name", found.friendlyName);
    Add(identity, "hardware_id", found.hardwareId);
    Add(identity, "instance_id", found.instanceId);
    Add(identity, "location", found.location);
    Add(identity, "location_path", found.locationPath);
    Add(identity, "driver", found.driver);
    return identity;
}

}  // namespace ortavo::query
