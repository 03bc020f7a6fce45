#include "registry/win32/PortIdentity.h"

#include "base/SameText.h"

#include <charconv>
#include <string_view>

namespace ortavo {
namespace {

// The parts of an instance id: enumerator, device id, instance ("USB", "VID_0403&PID_6001",
// "A50285BI").
std::vector<std::string_view> Parts(std::string_view id) {
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
        const std::size_t next = id.find('\\', at);
        parts.push_back(id.substr(at, next == std::string_view::npos ? next : next - at));
        if (next == std::string_view::npos)
            return parts;
        at = next + 1;
    }
}

bool HasEnumerator(std::string_view id, std::string_view enumerator) {
    return id.size() > enumerator.size() && id[enumerator.size()] == '\\' &&
           SameText(id.substr(0, enumerator.size()), enumerator);
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The digits after a key such as "VID_" in a device id whose fields are split by separator
// ('&' for USB, '+' for FTDI's bus), in small letters; absent unless there are exactly count
// hexadecimal digits.
std::optional<std::string> Field(std::string_view deviceId, std::string_view key, char separator,
                                 std::size_t count) {
    for (std::size_t at = 0; at <= deviceId.size();) {
        std::size_t end = deviceId.find(separator, at);
        if (end == std::string_view::npos)
            end = deviceId.size();
        const std::string_view field = deviceId.substr(at, end - at);
        if (field.size() == key.size() + count && SameText(field.substr(0, key.size()), key)) {
            std::string digits(field.substr(key.size()));
            bool hex = true;
            for (char& c : digits) {
                hex = hex && IsHexDigit(c);
                if (c >= 'A' && c <= 'F')
                    c = static_cast<char>(c - 'A' + 'a');
            }
            if (hex)
                return digits;
        }
        at = end + 1;
    }
    return std::nullopt;
}

// A USB device's instance is its serial number, unless Windows made one up because the
// device has none (or is told to ignore it): those carry '&' ("5&2C5B7AE3&0&2").
std::optional<std::string> SerialOf(const std::vector<std::string_view>& parts) {
    if (parts.size() != 3 || parts[2].empty() || parts[2].find('&') != std::string_view::npos)
        return std::nullopt;
    return std::string(parts[2]);
}

// The USB ids: vendor and product from the first USB instance id (a composite device's
// function carries them as its parent does), the interface from a function's MI_nn, the
// serial from the first that is a whole device. FTDI's bus repeats the ids with a port
// letter behind the serial; they count only where no USB parent is known.
std::optional<TUsbIds> UsbIdsOf(const std::vector<std::string>& chain) {
    std::optional<TUsbIds> usb;
    for (const std::string& id : chain) {
        if (!HasEnumerator(id, "USB"))
            continue;
        const std::vector<std::string_view> parts = Parts(id);
        if (parts.size() < 2)
            continue;
        const std::optional<std::string> interface = Field(parts[1], "MI_", '&', 2);
        if (!usb) {
            usb = TUsbIds{Field(parts[1], "VID_", '&', 4), Field(parts[1], "PID_", '&', 4),
                          std::nullopt, std::nullopt};
            if (interface) {
                unsigned number = 0;
                std::from_chars(interface->data(), interface->data() + interface->size(), number, 16);
                usb->interfaceNumber = number;
            }
        }
        if (!interface) {
            usb->serial = SerialOf(parts);
            return usb;
        }
    }
    if (usb || chain.empty() || !HasEnumerator(chain.front(), "FTDIBUS"))
        return usb;
    const std::vector<std::string_view> parts = Parts(chain.front());
    if (parts.size() < 2)
        return std::nullopt;
    return TUsbIds{Field(parts[1], "VID_", '+', 4), Field(parts[1], "PID_", '+', 4), std::nullopt,
                   std::nullopt};
}

bool IsUartId(std::string_view id) {
    for (std::string_view uart : {"PNP0500", "PNP0501"}) {
        const std::size_t at = id.size() >= uart.size() ? id.size() - uart.size() : 0;
        if (id.size() >= uart.size() && SameText(id.substr(at), uart))
            return true;
    }
    return false;
}

TPortKind KindOf(const TPortDevice& device, bool usb) {
    if (usb)
        return TPortKind::Usb;
    const std::vector<std::string>& chain = device.instanceIds;
    for (const std::string& id : chain) {
        if (HasEnumerator(id, "BTHENUM"))
            return TPortKind::Bluetooth;
    }
    if (!chain.empty() && HasEnumerator(chain.front(), "ACPI")) {
        const std::vector<std::string_view> parts = Parts(chain.front());
        if (parts.size() >= 2 && IsUartId(parts[1]))
            return TPortKind::Uart;
    }
    for (const std::string& id : device.hardwareIds) {
        if (IsUartId(id))
            return TPortKind::Uart;
    }
    // A port of its own (a null-modem pair's end) or of a bus that software installed.
    for (std::size_t i = 0; i < chain.size() && i < 2; ++i) {
        if (HasEnumerator(chain[i], "ROOT"))
            return TPortKind::Virtual;
    }
    return TPortKind::Unknown;
}

std::optional<std::string> First(const std::vector<std::string>& texts) {
    if (texts.empty())
        return std::nullopt;
    return texts.front();
}

// The name as a device key's PortName spells it: without the device namespace's prefix.
std::string_view BarePortName(std::string_view name) {
    if (name.starts_with("\\\\.\\"))
        name.remove_prefix(4);
    return name;
}

}  // namespace

TPortIdentity IdentityOf(const TPortDevice& device) {
    TPortIdentity identity;
    identity.portName = device.portName;
    identity.usb = UsbIdsOf(device.instanceIds);
    identity.kind = KindOf(device, identity.usb.has_value());
    identity.friendlyName = device.friendlyName;
    identity.hardwareId = First(device.hardwareIds);
    identity.instanceId = First(device.instanceIds);
    identity.location = device.location;
    identity.locationPath = First(device.locationPaths);
    identity.driver = device.service;
    return identity;
}

TPortIdentity ComPortIdentity(const std::string& portName, const std::vector<TPortDevice>& devices) {
    for (const TPortDevice& device : devices) {
        if (!device.portName.empty() && SameText(device.portName, BarePortName(portName)))
            return IdentityOf(device);
    }
    return {};
}

}  // namespace ortavo
