#include "registry/posix/SysfsSerialPorts.h"

#include "base/posix/openrules/DeviceNumber.h"
#include "base/posix/openrules/KernelConsoles.h"
#include "registry/posix/PrintableText.h"
#include "registry/posix/SysfsDevice.h"
#include "base/posix/SysfsPaths.h"
#include "base/posix/openrules/TerminalKind.h"
#include "registry/posix/UartType.h"

#include <algorithm>
#include <set>
#include <string>
#include <system_error>

namespace ortavo {
namespace {

namespace fs = std::filesystem;

std::string UsbDescription(const fs::path& usbDevice) {
    std::string text;
    for (const char* attribute : {"manufacturer", "product", "serial"}) {
        const std::string part = SysfsAttribute(usbDevice / attribute);
        if (!part.empty())
            text += (text.empty() ? "" : " ") + part;
    }
    if (text.empty())
        text = "USB " + SysfsAttribute(usbDevice / "idVendor") + ":" +
               SysfsAttribute(usbDevice / "idProduct");
    return text;
}

struct TSysfsRoots {
    fs::path sysfs;
    fs::path devices;
};

// Short enough that a row of "Find COM-ports" shows its port name: a USB device by what its
// maker says it is, any other by its driver and, where the serial core knows it, the UART's
// type ("serial8250 16550A"). A console's mark follows the device's name.
std::string DescribePort(const fs::path& tty, const fs::path& device, const TSysfsRoots& roots,
                         bool console) {
    const std::string mark = console ? " (system console)" : "";
    if (const std::optional<fs::path> usb = UsbDeviceOf(device, roots.devices))
        return PrintableText(UsbDescription(*usb)) + mark;
    std::string name = LinkTargetName(UartDriverDevice(device, roots.devices) / "driver");
    if (const std::optional<std::string> type = UartTypeName(SysfsAttribute(tty / "type")))
        name += " " + *type;
    return name + mark;
}

// The device behind a class/tty entry when it is a serial port that is present.
std::optional<fs::path> PresentSerialDevice(const fs::path& tty, const TSysfsRoots& roots) {
    std::error_code error;
    if (!fs::is_symlink(tty / "device", error))
        return std::nullopt;
    const fs::path device = fs::canonical(tty / "device", error);
    if (error || !fs::exists(device / "driver", error) || !IsSerialLineTty(tty, roots.sysfs))
        return std::nullopt;
    // The serial core reports a UART it did not find as type 0 (unknown).
    if (SysfsAttribute(tty / "type") == "0")
        return std::nullopt;
    return device;
}

// Value names must be unique; two adapters without serial numbers would otherwise clash.
void MakeNamesUnique(std::vector<TPortEntry>& ports) {
    std::set<std::string> taken;
    for (TPortEntry& entry : ports) {
        if (!taken.insert(entry.name).second) {
            entry.name += " (" + entry.port + ")";
            taken.insert(entry.name);
        }
    }
}

std::pair<std::string_view, unsigned long long> SplitNumber(std::string_view name) {
    std::size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
        --digits;
    unsigned long long number = 0;
    for (const char c : name.substr(digits))
        number = number * 10 + static_cast<unsigned>(c - '0');
    return {name.substr(0, digits), number};
}

bool PortOrderLess(std::string_view a, std::string_view b) {
    const auto [stemA, numberA] = SplitNumber(a);
    const auto [stemB, numberB] = SplitNumber(b);
    if (stemA != stemB)
        return stemA < stemB;
    if (numberA != numberB)
        return numberA < numberB;
    return a < b;
}

}  // namespace

std::optional<std::vector<TPortEntry>> ListSysfsSerialPorts(const TSystemRoots& system,
                                                            std::error_code* unread) {
    std::error_code error;
    const fs::path sysfs = fs::canonical(system.sys, error);
    fs::directory_iterator entry;
    if (!error)
        entry = fs::directory_iterator(sysfs / "class" / "tty", error);
    if (error) {
        if (unread != nullptr)
            *unread = error;
        return std::nullopt;
    }
    const TSysfsRoots roots{sysfs, sysfs / "devices"};
    const TKernelConsoles consoles = TKernelConsoles::Read(system);
    std::vector<TPortEntry> ports;
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        const std::string port = entry->path().filename().string();
        if (const std::optional<fs::path> device = PresentSerialDevice(entry->path(), roots)) {
            const std::optional<dev_t> number = TtyDeviceNumber(entry->path());
            const bool console = number && consoles.Contains(*number);
            ports.push_back({DescribePort(entry->path(), *device, roots, console), port});
        }
    }
    std::sort(ports.begin(), ports.end(), [](const TPortEntry& a, const TPortEntry& b) {
        return PortOrderLess(a.port, b.port);
    });
    MakeNamesUnique(ports);
    return ports;
}

}  // namespace ortavo
