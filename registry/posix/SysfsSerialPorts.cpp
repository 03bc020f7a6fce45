#include "SysfsSerialPorts.h"

#include "FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <system_error>

namespace ortavo {
namespace {

namespace fs = std::filesystem;

// The bus of the serial core's own port and controller devices, which sit between a UART's
// real device and its tty; their drivers ("port", "ctrl") say nothing to the operator.
constexpr std::string_view kSerialCoreBus = "serial-base";

// The kernel hands out at most a page per attribute.
constexpr std::size_t kAttributeRoom = 4096;

// Only a regular file is opened, and without blocking: a FIFO in a broken tree would hold the
// listing up for ever, and opening a device could disturb it.
TFileDescriptor OpenRegularFile(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return TFileDescriptor();
    TFileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return TFileDescriptor();
    return fd;
}

// The first line of a sysfs attribute, without its line end; empty when it cannot be read.
std::string Attribute(const fs::path& file) {
    const TFileDescriptor fd = OpenRegularFile(file);
    if (!fd.Valid())
        return {};
    std::string text(kAttributeRoom, '\0');
    ssize_t got = -1;
    do
        got = ::read(fd.Get(), text.data(), text.size());
    while (got < 0 && errno == EINTR);
    text.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    text.resize(std::min(text.find('\n'), text.size()));
    while (!text.empty() && (text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

// A description carries the device's own words (its USB strings): a control character in
// them would reach a terminal through "ortavo-query ports" as part of an escape sequence.
// Each one, C1 (as UTF-8) included, shows as a question mark; other characters stay.
std::string Printable(std::string_view text) {
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (byte < 0x20 || byte == 0x7F || c1) {
            shown += '?';
            i += c1 ? 1 : 0;
        } else {
            shown += text[i];
        }
    }
    return shown;
}

bool IsWithin(const fs::path& path, const fs::path& folder) {
    const auto [end, unused] =
        std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

// The last part of a symbolic link's target: a driver's or a bus's name.
std::string LinkTargetName(const fs::path& link) {
    std::error_code error;
    const fs::path target = fs::read_symlink(link, error);
    return error ? std::string() : target.filename().string();
}

// A serial-core port's real device is the first one above it on another bus.
fs::path DriverDevice(fs::path device, const fs::path& devicesRoot) {
    const fs::path own = device;
    while (LinkTargetName(device / "subsystem") == kSerialCoreBus && IsWithin(device, devicesRoot))
        device = device.parent_path();
    std::error_code error;
    return fs::exists(device / "driver", error) ? device : own;
}

// The USB device directory (the one with idVendor) at or above device, if any.
std::optional<fs::path> UsbDeviceOf(fs::path device, const fs::path& devicesRoot) {
    for (; IsWithin(device, devicesRoot) && device != devicesRoot; device = device.parent_path()) {
        std::error_code error;
        if (fs::exists(device / "idVendor", error) && fs::exists(device / "idProduct", error))
            return device;
    }
    return std::nullopt;
}

// The /dev/serial/by-id link that points to the port, which udev names after the device.
std::optional<std::string> ByIdName(const fs::path& devRoot, const std::string& port) {
    std::error_code error;
    std::optional<std::string> found;
    for (fs::directory_iterator entry(devRoot / "serial" / "by-id", error);
         !error && entry != fs::directory_iterator(); entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (LinkTargetName(entry->path()) == port && (!found || name < *found))
            found = name;
    }
    return found;
}

std::string UsbDescription(const fs::path& usbDevice) {
    std::string text;
    for (const char* attribute : {"manufacturer", "product", "serial"}) {
        const std::string part = Attribute(usbDevice / attribute);
        if (!part.empty())
            text += (text.empty() ? "" : " ") + part;
    }
    if (text.empty())
        text =
            "USB " + Attribute(usbDevice / "idVendor") + ":" + Attribute(usbDevice / "idProduct");
    return text;
}

std::string DevicePath(const fs::path& device, const fs::path& sysfsRoot) {
    return "/" + device.lexically_relative(sysfsRoot).generic_string();
}

struct TSysfsRoots {
    fs::path sysfs;
    fs::path devices;
    fs::path dev;
};

std::string DescribeDevice(const fs::path& device, const std::string& port,
                           const TSysfsRoots& roots) {
    if (const std::optional<fs::path> usb = UsbDeviceOf(device, roots.devices)) {
        const std::optional<std::string> byId = ByIdName(roots.dev, port);
        return byId ? *byId : UsbDescription(*usb);
    }
    const fs::path driverDevice = DriverDevice(device, roots.devices);
    return LinkTargetName(driverDevice / "driver") + " " + DevicePath(device, roots.sysfs);
}

std::string DescribePort(const fs::path& device, const std::string& port,
                         const TSysfsRoots& roots) {
    return Printable(DescribeDevice(device, port, roots));
}

// The device behind a class/tty entry when it is a serial port that is present.
std::optional<fs::path> PresentSerialDevice(const fs::path& tty, const TSysfsRoots& roots) {
    std::error_code error;
    if (!fs::is_symlink(tty / "device", error))
        return std::nullopt;
    const fs::path device = fs::canonical(tty / "device", error);
    if (error || IsWithin(device, roots.devices / "virtual") ||
        !fs::exists(device / "driver", error))
        return std::nullopt;
    // The serial core reports a UART it did not find as type 0 (unknown).
    if (Attribute(tty / "type") == "0")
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

}  // namespace

bool PortOrderLess(std::string_view a, std::string_view b) {
    const auto [stemA, numberA] = SplitNumber(a);
    const auto [stemB, numberB] = SplitNumber(b);
    if (stemA != stemB)
        return stemA < stemB;
    if (numberA != numberB)
        return numberA < numberB;
    return a < b;
}

std::optional<std::vector<TPortEntry>> ListSysfsSerialPorts(const fs::path& sysfsRoot,
                                                            const fs::path& devRoot) {
    std::error_code error;
    const fs::path sysfs = fs::canonical(sysfsRoot, error);
    if (error)
        return std::nullopt;
    const TSysfsRoots roots{sysfs, sysfs / "devices", devRoot};
    fs::directory_iterator entry(sysfs / "class" / "tty", error);
    if (error)
        return std::nullopt;
    std::vector<TPortEntry> ports;
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        const std::string port = entry->path().filename().string();
        if (const std::optional<fs::path> device = PresentSerialDevice(entry->path(), roots))
            ports.push_back({DescribePort(*device, port, roots), port});
    }
    std::sort(ports.begin(), ports.end(), [](const TPortEntry& a, const TPortEntry& b) {
        return PortOrderLess(a.port, b.port);
    });
    MakeNamesUnique(ports);
    return ports;
}

}  // namespace ortavo
