#pragma once
// Which device a COM port is, from what SetupAPI tells of it without opening it: the names
// Windows shows for it, its hardware and instance ids (a USB device's vendor and product ids
// and, where the device has one, its serial number), where it sits, and whether it is a USB,
// Bluetooth, UART or virtual port. A bench names its devices by these, so that an adapter
// that comes back as another COMn is found again.
//
// Whatever the system does not tell is absent (nullopt), never an empty or made-up value:
// Wine, for one, has no device behind the COM ports it maps, so all of it is absent there.

#include <optional>
#include <string>
#include <vector>

namespace ortavo {

// What SetupAPI holds of one device of the Ports class or with the COM port interface, as
// read, before it is made sense of.
struct TPortDevice {
    std::string portName;  // the device key's PortName: "COM7"
    // The device's instance id first, then its parents' as far as the device tree tells:
    // "FTDIBUS\VID_0403+PID_6001+A50285BIA\0000", "USB\VID_0403&PID_6001\A50285BI", ...
    std::vector<std::string> instanceIds;
    std::optional<std::string> friendlyName;  // "USB Serial Port (COM7)"
    std::vector<std::string> hardwareIds;     // most specific first
    std::optional<std::string> location;      // "Port_#0002.Hub_#0004"
    std::vector<std::string> locationPaths;   // "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)"
    std::optional<std::string> service;       // the driver's service: "FTSER2K", "usbser", "Serial"

    bool operator==(const TPortDevice&) const = default;
};

enum class TPortKind { Unknown, Usb, Bluetooth, Uart, Virtual };

struct TUsbIds {
    std::optional<std::string> vendorId;   // four hexadecimal digits in small letters, as Linux writes them
    std::optional<std::string> productId;
    std::optional<std::string> serial;     // the device's own, never one Windows made up
    std::optional<unsigned> interfaceNumber;  // MI_nn of a composite device's function

    bool operator==(const TUsbIds&) const = default;
};

struct TPortIdentity {
    std::string portName;  // empty when SetupAPI knows no device for the port
    TPortKind kind = TPortKind::Unknown;
    std::optional<TUsbIds> usb;
    std::optional<std::string> friendlyName;
    std::optional<std::string> hardwareId;    // the most specific one
    std::optional<std::string> instanceId;
    std::optional<std::string> location;
    std::optional<std::string> locationPath;  // stable per socket, like a Linux bus path
    std::optional<std::string> driver;

    bool operator==(const TPortIdentity&) const = default;
};

// Makes sense of what was read: the kind by the bus that enumerated the device or its parent
// (USB and FTDI's bus: USB; BTHENUM: Bluetooth; ACPI or a PNP0500/PNP0501 id: UART; ROOT, a
// device that software installed: virtual), the USB ids from the first instance id of the
// chain that a USB bus gave.
TPortIdentity IdentityOf(const TPortDevice& device);

// The present devices that SetupAPI knows as COM ports, each once; those without a PortName
// are left out. Empty when SetupAPI cannot be asked.
std::vector<TPortDevice> PortDevices();

// The identity of the device that a port name names ("COM7", "com7", "\\.\COM7"); an empty
// identity when there is none.
TPortIdentity ComPortIdentity(const std::string& portName,
                              const std::vector<TPortDevice>& devices = PortDevices());

}  // namespace ortavo
