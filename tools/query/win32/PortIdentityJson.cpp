/*
 * Renders a port's identity as a run of JSON members for a caller to append inside an object it
 * has already begun. Each member brings its own leading comma, so the order of the appends is the
 * order of the output and a missing value leaves no gap. The lookup itself is handed on to
 * ComPortIdentity.
 */
#include "tools/query/win32/PortIdentityJson.h"

#include "tools/query/QueryReport.h"

#include <optional>

namespace ortavo::query {
namespace {

// A value that is present but empty is still written; only nullopt drops the member. SlotIdentity
// drops both.
void AddText(std::string& members, const char* key, const std::optional<std::string>& text) {
    if (text)
        members += std::string(", \"") + key + "\": " + JsonString(*text);
}

const char* KindName(TPortKind kind) {
    switch (kind) {
    case TPortKind::Usb: return "usb";
    case TPortKind::Bluetooth: return "bluetooth";
    case TPortKind::Uart: return "uart";
    case TPortKind::Virtual: return "virtual";
    case TPortKind::Unknown: break;
    }
    // Null makes IdentityJsonMembers leave "kind" out.
    return nullptr;
}

}  // namespace

TPortIdentity PortIdentityOf(const std::string& portName, const std::vector<TPortDevice>& devices) {
    return ComPortIdentity(portName, devices);
}

std::string IdentityJsonMembers(const TPortIdentity& identity) {
    std::string members;
    // An empty portName alone marks the identity as empty, whatever the other fields hold.
    if (identity.portName.empty())
        return members;
    if (const char* kind = KindName(identity.kind))
        members += std::string(", \"kind\": \"") + kind + "\"";
    if (identity.usb) {
        AddText(members, "vendor_id", identity.usb->vendorId);
        AddText(members, "product_id", identity.usb->productId);
        AddText(members, "serial", identity.usb->serial);
        if (identity.usb->interfaceNumber)
            members += ", \"interface\": " + std::to_string(*identity.usb->interfaceNumber);
    }
    AddText(members, "friendly_name", identity.friendlyName);
    AddText(members, "hardware_id", identity.hardwareId);
    AddText(members, "instance_id", identity.instanceId);
    AddText(members, "location", identity.location);
    AddText(members, "location_path", identity.locationPath);
    AddText(members, "driver", identity.driver);
    return members;
}

}  // namespace ortavo::query
