#include "registry/posix/PortIdentity.h"

#include "registry/posix/SysfsDevice.h"
#include "base/posix/SysfsPaths.h"
#include "base/posix/SystemFile.h"
#include "registry/posix/UartType.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace ortavo {
namespace {

namespace fs = std::filesystem;

// A USB string descriptor holds at most 126 UTF-16 units, which the kernel writes as at most
// 378 bytes of UTF-8: anything longer comes from no device, and is cut there.
constexpr std::size_t kMaxDeviceText = 378;

// Far more links than a path has on any host; a loop ends the walk.
constexpr int kMaxLinkHops = 40;

struct TSysfs {
    fs::path root;     // canonical
    fs::path devices;  // root/devices
};

// An attribute file right in folder, not a link: a planted link must not make another file
// of the host (beyond the sysfs root) part of a report.
bool IsPlainAttribute(const fs::path& file) {
    std::error_code error;
    return fs::symlink_status(file, error).type() == fs::file_type::regular;
}

// Cut at a character's start, so that the cut leaves no broken UTF-8 behind.
void CutText(std::string& text, std::size_t most) {
    if (text.size() <= most)
        return;
    std::size_t at = most;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    text.resize(at);
}

// An attribute the kernel writes in a fixed form (idVendor, type), as its first line.
std::optional<std::string> FixedAttribute(const fs::path& folder, const char* name) {
    if (!IsPlainAttribute(folder / name))
        return std::nullopt;
    std::optional<std::string> text = ReadSysfsAttribute(folder / name);
    if (text)
        CutText(*text, kMaxDeviceText);
    return text;
}

// What the device said, exact: the kernel's line end is all that goes.
std::optional<std::string> DeviceText(const fs::path& folder, const char* name) {
    if (!IsPlainAttribute(folder / name))
        return std::nullopt;
    std::optional<std::string> text = ReadSystemFile(folder / name);
    if (!text)
        return std::nullopt;
    if (text->ends_with('\n'))
        text->pop_back();
    CutText(*text, kMaxDeviceText);
    return text;
}

// bInterfaceNumber, which the kernel writes as two hexadecimal digits.
std::optional<unsigned> InterfaceNumber(const fs::path& interface) {
    const std::optional<std::string> text = FixedAttribute(interface, "bInterfaceNumber");
    unsigned number = 0;
    if (!text || text->empty() || text->size() > 2)
        return std::nullopt;
    const char* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, number, 16);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return number;
}

// The interface folder is the step from the USB device towards the tty's device (a
// usb-serial driver's port sits below it, a CDC-ACM tty right on it).
TUsbIdentity UsbIdentity(const fs::path& usbDevice, const fs::path& device) {
    fs::path interface = device;
    while (interface.parent_path() != usbDevice && interface != usbDevice)
        interface = interface.parent_path();
    TUsbIdentity usb;
    usb.vendorId = FixedAttribute(usbDevice, "idVendor");
    usb.productId = FixedAttribute(usbDevice, "idProduct");
    usb.serial = DeviceText(usbDevice, "serial");
    usb.manufacturer = DeviceText(usbDevice, "manufacturer");
    usb.product = DeviceText(usbDevice, "product");
    if (interface != usbDevice)
        usb.interfaceNumber = InterfaceNumber(interface);
    usb.busPath = interface.filename().string();
    return usb;
}

TUartIdentity UartIdentity(const fs::path& ttyFolder, const fs::path& device, const TSysfs& sysfs) {
    TUartIdentity uart;
    const std::string driver = LinkTargetName(UartDriverDevice(device, sysfs.devices) / "driver");
    if (!driver.empty())
        uart.driver = driver;
    if (const std::optional<std::string> type = FixedAttribute(ttyFolder, "type"))
        uart.type = UartTypeName(*type);
    return uart;
}

// The links in folder that lead to devRoot/tty, judged by their text alone: udev writes
// ../../ttyUSB0. Nothing is followed, so a link cannot make the walk open or reach anything.
std::vector<std::string> LinksTo(const fs::path& folder, const fs::path& devRoot,
                                 const std::string& tty) {
    std::vector<std::string> links;
    const fs::path device = (devRoot / tty).lexically_normal();
    std::error_code error;
    for (fs::directory_iterator entry(folder, error); !error && entry != fs::directory_iterator();
         entry.increment(error)) {
        std::error_code unread;
        const fs::path target = fs::read_symlink(entry->path(), unread);
        if (!unread && (folder / target).lexically_normal() == device)
            links.push_back(entry->path().string());
    }
    std::sort(links.begin(), links.end());
    return links;
}

// The path with its links read to their end, its folders in canonical form; empty when a
// folder is missing or the links go round. Only links are read: nothing is opened.
fs::path WithLinksRead(fs::path path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        std::error_code error;
        const fs::path name = path.filename();
        if (name.empty() || name == "." || name == "..")
            return fs::canonical(path, error);
        const fs::path folder = fs::canonical(path.parent_path(), error);
        if (error)
            return {};
        path = folder / name;
        if (!fs::is_symlink(path, error))
            return path;
        const fs::path target = fs::read_symlink(path, error);
        if (error)
            return {};
        path = folder / target;  // an absolute target replaces the folder
    }
    return {};
}

bool IsTtyName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

TPortIdentity TtyIdentity(const std::string& tty, const TSystemRoots& roots) {
    TPortIdentity identity;
    std::error_code error;
    const fs::path root = fs::canonical(roots.sys, error);
    if (error || !IsTtyName(tty))
        return identity;
    const TSysfs sysfs{root, root / "devices"};
    const fs::path ttyFolder = fs::canonical(root / "class" / "tty" / tty, error);
    if (error || !IsWithin(ttyFolder, root))
        return identity;
    identity.tty = tty;
    identity.byId = LinksTo(roots.dev / "serial" / "by-id", roots.dev, tty);
    identity.byPath = LinksTo(roots.dev / "serial" / "by-path", roots.dev, tty);

    const fs::path device = fs::is_symlink(ttyFolder / "device", error)
                                ? fs::canonical(ttyFolder / "device", error)
                                : fs::path();
    if (error || device.empty() || !IsWithin(device, sysfs.devices) ||
        IsWithin(device, sysfs.devices / "virtual"))
        return identity;
    if (const std::optional<fs::path> usb = UsbDeviceOf(device, sysfs.devices))
        identity.usb = UsbIdentity(*usb, device);
    else if (IsPlainAttribute(ttyFolder / "uartclk"))
        identity.uart = UartIdentity(ttyFolder, device, sysfs);
    return identity;
}

TPortIdentity DeviceIdentity(const fs::path& devicePath, const TSystemRoots& roots,
                             const std::vector<fs::path>& virtualPortsFolders) {
    for (const fs::path& folder : virtualPortsFolders) {
        if (devicePath.parent_path().lexically_normal() != folder.lexically_normal())
            continue;
        std::error_code error;
        if (!fs::is_symlink(devicePath, error))
            return {};
        TPortIdentity identity;
        identity.virtualPort = TVirtualPortIdentity{devicePath.string(), std::nullopt};
        const fs::path target = fs::read_symlink(devicePath, error);
        if (!error)
            identity.virtualPort->target = target.string();
        return identity;
    }
    std::error_code error;
    const fs::path device = WithLinksRead(devicePath);
    const fs::path devRoot = fs::canonical(roots.dev, error);
    if (error || device.empty() || device.parent_path() != devRoot)
        return {};
    return TtyIdentity(device.filename().string(), roots);
}

}  // namespace ortavo
