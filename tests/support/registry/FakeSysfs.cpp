/*
 * Builds a small /proc, /sys and /dev out of real folders, files and relative links, so that code
 * given these roots can walk them as it would the kernel's. The functions that add a port make its
 * device folders from the bus downwards, bind each to a subsystem and perhaps a driver, and end in
 * AddTtyUnder, which hangs the tty below and links it into class/tty. Number then ties the tty to
 * its device number, in its dev file and under dev/char. Virtual ttys and memory devices skip the
 * bus part. Renumber works only on a tty added before.
 */
#include "tests/support/registry/FakeSysfs.h"

#include "base/posix/openrules/DeviceNumber.h"

#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <stdexcept>
#include <utility>

namespace ortavo::test {

namespace fs = std::filesystem;

namespace {

// The number at the end of a tty's name: 10 for ttyS10.
unsigned TrailingNumber(const std::string& name) {
    // Walks back over the digits: ttyUSB12 stops at index 6 and gives 12. A name without digits at
    // its end, such as console, gives 0.
    std::size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])))
        --digits;
    return digits == name.size() ? 0 : static_cast<unsigned>(std::stoul(name.substr(digits)));
}

// The three fixed names are looked up first, then tty followed by a digit is a virtual console, so
// tty63 becomes 4:63. Every other name shares the last number.
dev_t VirtualTtyNumber(const std::string& name) {
    static const std::map<std::string, dev_t> fixed = {
        {"tty", makedev(5, 0)}, {"console", makedev(5, 1)}, {"ptmx", makedev(5, 2)}};
    if (const auto found = fixed.find(name); found != fixed.end())
        return found->second;
    if (name.size() > 3 && name.starts_with("tty") &&
        std::isdigit(static_cast<unsigned char>(name[3])))
        return makedev(4, TrailingNumber(name));
    return makedev(5, 3);  // ttyprintk's
}

}  // namespace

// Makes the target as a folder when it is missing, so bus and driver folders come into being with
// the first link to them. The link's text is relative to its own folder: from class/tty/tty0 to
// devices/virtual/tty/tty0 it reads ../../devices/virtual/tty/tty0. A link that exists stays as it
// is, even if target differs.
void RelativeLink(const fs::path& link, const fs::path& target) {
    // Devices shared by several ports (a platform device, a USB hub) are bound once.
    if (fs::is_symlink(link))
        return;
    fs::create_directories(link.parent_path());
    fs::create_directories(target);
    fs::create_symlink(target.lexically_relative(link.parent_path()), link);
}

// Replaces what the file held and ends the value with a newline, as sysfs does. The folder must
// exist already: a stream that failed to open is noticed by the check after writing.
void WriteAttribute(const fs::path& file, const std::string& value) {
    std::ofstream out(file);
    out << value << '\n';
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

FakeSysfs::FakeSysfs() {
    fs::create_directories(Sys() / "class" / "tty");
    fs::create_directories(Sys() / "dev" / "char");
    fs::create_directories(Devices() / "virtual" / "tty");
    fs::create_directories(Dev());
    fs::create_directories(Proc());
}

// The same text goes into the dev file and names the link, so a lookup by number and one by tty
// agree. If another tty has the number already, the link stays with that one.
void FakeSysfs::Number(const fs::path& tty, dev_t number) {
    const std::string text = DeviceNumberText(number);
    WriteAttribute(tty / "dev", text);
    RelativeLink(Sys() / "dev" / "char" / text, tty);
}

void FakeSysfs::Renumber(const std::string& tty, dev_t number) {
    // Follows the class link to the tty's real folder, because the new dev/char link has to lead
    // there. Throws when there is no such tty.
    const fs::path folder = fs::canonical(Sys() / "class" / "tty" / tty);
    std::ifstream old(folder / "dev");
    std::string text;
    std::getline(old, text);
    // The link's name is the old number, so it must go, or the tty would still be found under that
    // number.
    fs::remove(Sys() / "dev" / "char" / text);
    Number(folder, number);
}

void FakeSysfs::WriteConsoles(const std::vector<std::pair<std::string, dev_t>>& consoles) {
    std::ofstream out(Proc() / "consoles");
    // Pads the name to 21 columns: ttyS0 is followed by 16 blanks. Names of 20 characters or more
    // still get one blank, which keeps the fields apart.
    for (const auto& [name, number] : consoles)
        out << name << std::string(21 - std::min<std::size_t>(name.size(), 20), ' ')
            << "-W- (EC p a)    " << DeviceNumberText(number) << '\n';
    if (!out)
        throw std::runtime_error("cannot write proc/consoles");
}

void FakeSysfs::WriteActiveConsoles(const std::string& names) {
    // An existing console is left alone, since adding it again would write its standard number
    // over one set by Renumber.
    if (!fs::exists(Sys() / "class" / "tty" / "console"))
        AddVirtualTty("console");
    WriteAttribute(Devices() / "virtual" / "tty" / "console" / "active", names);
}

void FakeSysfs::AddMemoryDevice(const std::string& name, dev_t number) {
    const fs::path device = Devices() / "virtual" / "mem" / name;
    fs::create_directories(device);
    RelativeLink(device / "subsystem", Sys() / "class" / "mem");
    RelativeLink(Sys() / "class" / "mem" / name, device);
    Number(device, number);
}

// An empty driver leaves out the driver link, which is how an unbound device looks. Binding a
// folder again does not change its links.
void FakeSysfs::Bind(const fs::path& dir, const std::string& bus, const std::string& driver) {
    fs::create_directories(dir);
    RelativeLink(dir / "subsystem", Sys() / "bus" / bus);
    if (!driver.empty())
        RelativeLink(dir / "driver", Sys() / "bus" / bus / "drivers" / driver);
}

fs::path FakeSysfs::UsbBus() const {
    return Devices() / "pci0000:00" / "0000:00:14.0" / "usb1";
}

// Sits directly on the root hub, so port 3 becomes 1-3, and has the same vendor and product id
// whatever the texts are. The folder is returned for the caller to put an interface in.
fs::path FakeSysfs::AddUsbDevice(int usbPort, const std::string& manufacturer,
                                 const std::string& product, const std::string& serial) {
    const fs::path device = UsbBus() / ("1-" + std::to_string(usbPort));
    Bind(device, "usb", "usb");
    WriteAttribute(device / "idVendor", "0403");
    WriteAttribute(device / "idProduct", "6001");
    if (!manufacturer.empty())
        WriteAttribute(device / "manufacturer", manufacturer);
    if (!product.empty())
        WriteAttribute(device / "product", product);
    if (!serial.empty())
        WriteAttribute(device / "serial", serial);
    return device;
}

// The device link back to the parent is what a virtual tty lacks; from there a reader can climb to
// the driver and the bus.
fs::path FakeSysfs::AddTtyUnder(const fs::path& device, const std::string& port, dev_t number) {
    const fs::path tty = device / "tty" / port;
    fs::create_directories(tty);
    RelativeLink(tty / "device", device);
    RelativeLink(tty / "subsystem", Sys() / "class" / "tty");
    RelativeLink(Sys() / "class" / "tty" / port, tty);
    Number(tty, number);
    return tty;
}

void FakeSysfs::AddUsbSerial(const std::string& port, int usbPort, const std::string& manufacturer,
                             const std::string& product, const std::string& serial) {
    const fs::path usb = AddUsbDevice(usbPort, manufacturer, product, serial);
    // For USB port 2 and ttyUSB0 the folders are 1-2, 1-2:1.0 and ttyUSB0, with the tty's own
    // folder in tty/ttyUSB0 below.
    const fs::path interface = usb / (usb.filename().string() + ":1.0");
    Bind(interface, "usb", "ftdi_sio");
    const fs::path serialPort = interface / port;
    Bind(serialPort, "usb-serial", "ftdi_sio");
    AddTtyUnder(serialPort, port, makedev(188, TrailingNumber(port)));
}

void FakeSysfs::AddUsbAdapter(const TUsbAdapter& adapter, const std::vector<std::string>& ports) {
    // Each hub on the way: 1-4, then 1-4.2; a hub has ids of its own, the nearest device with
    // ids is the adapter.
    const std::string bus = "1-";
    if (!adapter.busPath.starts_with(bus))
        throw std::invalid_argument("bus path not on bus 1: " + adapter.busPath);
    fs::path device = UsbBus();
    // Each round takes the bus path up to the next dot: 1-4.2 gives 1-4, then the whole 1-4.2,
    // where no further dot is found and the loop ends. The search starts one past the last
    // position, so it does not find the same dot twice.
    for (std::size_t dot = bus.size(); dot != std::string::npos;) {
        dot = adapter.busPath.find('.', dot + 1);
        device /= adapter.busPath.substr(0, dot);
        // A hub made for an earlier adapter keeps its ids, so several adapters can share it.
        if (!fs::exists(device / "idVendor")) {
            Bind(device, "usb", "usb");
            WriteAttribute(device / "idVendor", "05e3");
            WriteAttribute(device / "idProduct", "0610");
        }
    }
    // The last folder of the loop is the adapter itself, so its own ids replace the hub ids it was
    // just given.
    WriteAttribute(device / "idVendor", adapter.vendorId);
    WriteAttribute(device / "idProduct", adapter.productId);
    for (const auto& [name, value] : {std::pair{"manufacturer", adapter.manufacturer},
                                      {"product", adapter.product},
                                      {"serial", adapter.serial}}) {
        if (!value.empty())
            WriteAttribute(device / name, value);
    }
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const fs::path interface = device / (adapter.busPath + ":1." + std::to_string(i));
        Bind(interface, "usb", adapter.driver);
        // Two digits, as in the by-id names: the fourth port has interface number 03.
        WriteAttribute(interface / "bInterfaceNumber", (i < 10 ? "0" : "") + std::to_string(i));
        const fs::path serialPort = interface / ports[i];
        Bind(serialPort, "usb-serial", adapter.driver);
        AddTtyUnder(serialPort, ports[i], makedev(188, TrailingNumber(ports[i])));
    }
}

void FakeSysfs::AddCdcAcm(const std::string& port, int usbPort, const std::string& manufacturer,
                          const std::string& product, const std::string& serial) {
    const fs::path usb = AddUsbDevice(usbPort, manufacturer, product, serial);
    const fs::path interface = usb / (usb.filename().string() + ":1.0");
    Bind(interface, "usb", "cdc_acm");
    WriteAttribute(interface / "bInterfaceNumber", "00");
    // There is no usb-serial device in between, so the tty's device link leads to the USB
    // interface.
    AddTtyUnder(interface, port, makedev(166, TrailingNumber(port)));
}

void FakeSysfs::AddUart(const std::string& port, int index, int type) {
    // The index fills the last digit of the PnP name, so it should stay below 10. Index 0 gives
    // 00:00, then 00:00:0 for the controller and 00:00:0.0 for the port.
    const fs::path pnp = Devices() / "pnp0" / ("00:0" + std::to_string(index));
    Bind(pnp, "pnp", "serial");
    const fs::path controller = pnp / (pnp.filename().string() + ":0");
    Bind(controller, "serial-base", "ctrl");
    const fs::path serialPort = controller / (controller.filename().string() + ".0");
    Bind(serialPort, "serial-base", "port");
    const fs::path tty = AddTtyUnder(serialPort, port, makedev(4, 64 + TrailingNumber(port)));
    WriteAttribute(tty / "type", std::to_string(type));
    WriteAttribute(tty / "uartclk", "1843200");
}

void FakeSysfs::AddPlaceholderUart(const std::string& port, int index) {
    AddPlatformUart(port, index, 0);
}

void FakeSysfs::AddPlatformUart(const std::string& port, int index, int type) {
    const fs::path platform = Devices() / "platform" / "serial8250";
    Bind(platform, "platform", "serial8250");
    // All these ports share one platform device and one controller, and only the index keeps them
    // apart. The minor number comes from the name instead: ttyS2 gets 4:66 whatever its index.
    const fs::path controller = platform / "serial8250:0";
    Bind(controller, "serial-base", "ctrl");
    const fs::path serialPort = controller / ("serial8250:0." + std::to_string(index));
    Bind(serialPort, "serial-base", "port");
    const fs::path tty = AddTtyUnder(serialPort, port, makedev(4, 64 + TrailingNumber(port)));
    WriteAttribute(tty / "type", std::to_string(type));
    WriteAttribute(tty / "uartclk", "1843200");
}

void FakeSysfs::AddVirtualTty(const std::string& name) {
    // Built without AddTtyUnder, which would add a device link.
    const fs::path tty = Devices() / "virtual" / "tty" / name;
    fs::create_directories(tty);
    RelativeLink(tty / "subsystem", Sys() / "class" / "tty");
    RelativeLink(Sys() / "class" / "tty" / name, tty);
    Number(tty, VirtualTtyNumber(name));
}

void FakeSysfs::AddSerialLink(const std::string& folder, const std::string& name,
                              const std::string& port) {
    const fs::path link = Dev() / "serial" / folder / name;
    fs::create_directories(link.parent_path());
    // The two steps up lead from serial/by-id or serial/by-path to dev itself. Nothing is created
    // there, so the link may dangle, and a name already in use throws.
    fs::create_symlink(fs::path("../..") / port, link);
}

void FakeSysfs::AddById(const std::string& name, const std::string& port) {
    AddSerialLink("by-id", name, port);
}

void FakeSysfs::AddByPath(const std::string& name, const std::string& port) {
    AddSerialLink("by-path", name, port);
}

void FakeSysfs::AddDriverlessTty(const std::string& port) {
    const fs::path device = Devices() / "platform" / ("unbound." + port);
    // The bus is still linked, but with no driver named there is no driver link.
    Bind(device, "platform", "");
    AddTtyUnder(device, port, makedev(240, TrailingNumber(port)));
}

void FakeSysfs::AddOtherTty(const std::string& port, const std::string& bus,
                            const std::string& driver) {
    // With bus rpmsg and port ttyRPMSG0 the device is rpmsg0/rpmsg0.ttyRPMSG0, so several ports
    // can share a bus.
    const fs::path device = Devices() / (bus + "0") / (bus + "0." + port);
    Bind(device, bus, driver);
    AddTtyUnder(device, port, makedev(241, TrailingNumber(port)));
}

}  // namespace ortavo::test
