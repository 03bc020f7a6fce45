/*
 * Resolves a port name to the identity of its device and writes that identity as a run of JSON
 * members. The name becomes a device path first, and the identity is then read for that path. The
 * helpers append to one shared string and put the separator in front of each member, so the result
 * is only valid after a member the caller has already written.
 */
#include "tools/query/posix/PortIdentityJson.h"

#include "link/posix/PortName.h"
#include "tools/query/QueryReport.h"

#include <optional>

namespace ortavo::query {
namespace {

// ", "key": value" for a text that is known.
void AddText(std::string& members, const char* key, const std::optional<std::string>& text) {
    if (text)
        members += std::string(", \"") + key + "\": " + JsonString(*text);
}

// For the paths a and b under by_id this appends , "by_id": ["a", "b"], since only the first
// element goes without a comma.
void AddPaths(std::string& members, const char* key, const std::vector<std::string>& paths) {
    if (paths.empty())
        return;
    members += std::string(", \"") + key + "\": [";
    for (std::size_t i = 0; i < paths.size(); ++i)
        members += (i == 0 ? "" : ", ") + JsonString(paths[i]);
    members += "]";
}

void AddUsb(std::string& members, const TUsbIdentity& usb) {
    members += ", \"kind\": \"usb\"";
    AddText(members, "vendor_id", usb.vendorId);
    AddText(members, "product_id", usb.productId);
    AddText(members, "serial", usb.serial);
    AddText(members, "manufacturer", usb.manufacturer);
    AddText(members, "product", usb.product);
    // Tests presence, not value, so interface 0 is still written, as a bare number.
    if (usb.interfaceNumber)
        members += ", \"interface\": " + std::to_string(*usb.interfaceNumber);
    AddText(members, "bus_path", usb.busPath);
}

}  // namespace

TPortIdentity PortIdentityOf(const std::string& portName, const TSystemRoots& roots,
                             const std::vector<std::filesystem::path>& virtualPortsFolders) {
    const std::string path = DevicePathOf(portName, roots.dev, virtualPortsFolders);
    if (path.empty())
        return {};
    return DeviceIdentity(path, roots, virtualPortsFolders);
}

std::string IdentityJsonMembers(const TPortIdentity& identity) {
    std::string members;
    // At most one kind is written: USB goes before UART, and UART before virtual.
    if (identity.usb) {
        AddUsb(members, *identity.usb);
    } else if (identity.uart) {
        members += ", \"kind\": \"uart\"";
        AddText(members, "driver", identity.uart->driver);
        AddText(members, "type", identity.uart->type);
    } else if (identity.virtualPort) {
        members += ", \"kind\": \"virtual\"";
        AddText(members, "link", identity.virtualPort->link);
        AddText(members, "target", identity.virtualPort->target);
    }
    // Outside the chain above, so the links are listed even when no kind is known.
    AddPaths(members, "by_id", identity.byId);
    AddPaths(members, "by_path", identity.byPath);
    return members;
}

}  // namespace ortavo::query
