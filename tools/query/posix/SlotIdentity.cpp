/*
 * Flattens the identity of a port's device into an ordered list of field names and texts. USB
 * fields come first, then the first link of each sort, then the UART and virtual port fields. What
 * is unknown is left out, so a caller has to look fields up by name, not by position.
 */
#include "tools/query/SlotIdentity.h"

#include "tools/query/PortList.h"

namespace ortavo::query {
namespace {

// Drops an empty text as well as a missing one, so a listed text field has a value.
void Add(TIdentity& identity, const char* field, const std::optional<std::string>& value) {
    if (value && !value->empty())
        identity.emplace_back(field, *value);
}

}  // namespace

TIdentity SlotIdentity(const std::string& port) {
    const TPortIdentity found = PortIdentityOf(port);
    TIdentity identity;
    if (found.usb) {
        Add(identity, "vendor_id", found.usb->vendorId);
        Add(identity, "product_id", found.usb->productId);
        Add(identity, "serial", found.usb->serial);
        Add(identity, "manufacturer", found.usb->manufacturer);
        Add(identity, "product", found.usb->product);
        if (found.usb->interfaceNumber)
            identity.emplace_back("interface", std::to_string(*found.usb->interfaceNumber));
        Add(identity, "bus_path", found.usb->busPath);
    }
    // The first of each: the name a rack file would best use for the device.
    if (!found.byId.empty())
        identity.emplace_back("by_id", found.byId.front());
    if (!found.byPath.empty())
        identity.emplace_back("by_path", found.byPath.front());
    // Not an alternative to the USB branch: each part that is present adds its fields.
    if (found.uart) {
        Add(identity, "driver", found.uart->driver);
        Add(identity, "type", found.uart->type);
    }
    if (found.virtualPort)
        Add(identity, "link", found.virtualPort->link);
    return identity;
}

}  // namespace ortavo::query
