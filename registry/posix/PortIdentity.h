#pragma once
// Which device a port is, from what the system already knows: sysfs and the names udev made
// in /dev/serial for it. A bench names its devices by these, so that a device plugged back in
// (as the next ttyUSBn, or into another socket) is found again, and its reports tell which
// device each result came from.
//
// Nothing is opened but sysfs attribute files, and those only as regular files right in a
// folder of the sysfs root; links are read, never followed into a device. Every attribute
// that cannot be read is absent (nullopt), never an empty or made-up value. What a USB device
// says of itself (maker, product, serial number) is kept as it said it, cut to the length a
// USB string can have: showing it safely is the reader's task (PrintableText.h for a row,
// JSON's escapes for a report).

#include "base/posix/SystemRoots.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ortavo {

struct TUsbIdentity {
    std::optional<std::string> vendorId;   // idVendor as the kernel writes it: "0403"
    std::optional<std::string> productId;  // idProduct: "6001"
    std::optional<std::string> serial;
    std::optional<std::string> manufacturer;
    std::optional<std::string> product;
    std::optional<unsigned> interfaceNumber;  // bInterfaceNumber: 0 for the first port
    // Where it sits on the bus, as sysfs names the interface: "1-4.2:1.0" (bus 1, hub port 4,
    // its port 2, configuration 1, interface 0). The only thing that tells two identical
    // adapters without serial numbers apart, and stable as long as each stays in its socket.
    std::string busPath;

    bool operator==(const TUsbIdentity&) const = default;
};

struct TUartIdentity {
    std::optional<std::string> driver;  // the driver of the UART's own device: "serial8250"
    std::optional<std::string> type;    // the kernel's name of the UART's type: "16550A"

    bool operator==(const TUartIdentity&) const = default;
};

struct TVirtualPortIdentity {
    std::string link;                   // the registered link, its full path
    std::optional<std::string> target;  // where it leads, as written: "/dev/pts/3"

    bool operator==(const TVirtualPortIdentity&) const = default;
};

struct TPortIdentity {
    // The device's class/tty name (ttyUSB0); empty when sysfs has no tty for the name.
    std::string tty;
    std::optional<TUsbIdentity> usb;    // a USB serial adapter or CDC-ACM device
    std::optional<TUartIdentity> uart;  // a UART that the kernel's serial core drives
    std::optional<TVirtualPortIdentity> virtualPort;
    // The full paths (under TSystemRoots::dev) of the links in /dev/serial/by-id and
    // /dev/serial/by-path that lead to the tty, in name order. Two identical adapters without
    // serial numbers share one by-id name, which udev gives the one it saw last.
    std::vector<std::string> byId;
    std::vector<std::string> byPath;

    bool operator==(const TPortIdentity&) const = default;
};

// The identity of the tty of that name in sysfs' class/tty (ttyUSB0). A name with a "/", or
// one sysfs does not know, gives an empty identity; so does a tree whose links lead out of
// the sysfs root, for the part behind them.
TPortIdentity TtyIdentity(const std::string& tty, const TSystemRoots& roots);

// The identity of the device a port's path leads to, as the opening finds the path: a link
// right in one of virtualPortsFolders is a virtual port; any other path has its links read
// to their end (never opened), and the device it reaches right in roots.dev is known by its
// tty (TtyIdentity). A path that leads elsewhere (/dev/pts/3) or nowhere gives an empty
// identity.
TPortIdentity DeviceIdentity(const std::filesystem::path& devicePath, const TSystemRoots& roots,
                             const std::vector<std::filesystem::path>& virtualPortsFolders);

}  // namespace ortavo
