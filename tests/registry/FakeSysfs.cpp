/*
 * Builds an imitation of sysfs and dev out of plain folders, attribute files and symbolic links.
 * The methods that add a port work from the outside in: the device's folder is made and bound to
 * its bus and driver, the folders between device and port follow, and the tty with its class entry
 * comes last. The only state is on disk below the temporary folder, so ports that name the same
 * device share its folder.
 */
#include "FakeSysfs.h"

#include <fstream>
#include <stdexcept>

namespace ortavo::test {

namespace fs = std::filesystem;

// A link that exists already is kept even if the target given now is another one.
void RelativeLink(const fs::path& link, const fs::path& target) {
    // Devices shared by several ports (a platform device, a USB hub) are bound once.
    if (fs::is_symlink(link))
        return;
    // Both ends are made on demand, so the link never dangles and bus and driver folders need no
    // setting up.
    fs::create_directories(link.parent_path());
    fs::create_directories(target);
    // Worked out from the two texts alone: sys/class/tty/tty0 to sys/devices/virtual/tty/tty0
    // becomes ../../devices/virtual/tty/tty0.
    fs::create_symlink(target.lexically_relative(link.parent_path()), link);
}

// Replaces what the file held. The folder must exist: a file that cannot be opened leaves the
// stream failed, which throws.
void WriteAttribute(const fs::path& file, const std::string& value) {
    std::ofstream out(file);
    out << value << '\n';
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

FakeSysfs::FakeSysfs() {
    fs::create_directories(Sys() / "class" / "tty");
    fs::create_directories(Devices() / "virtual" / "tty");
    fs::create_directories(Dev());
}

void FakeSysfs::Bind(const fs::path& dir, const std::string& bus, const std::string& driver) {
    fs::create_directories(dir);
    RelativeLink(dir / "subsystem", Sys() / "bus" / bus);
    if (!driver.empty())
        RelativeLink(dir / "driver", Sys() / "bus" / bus / "drivers" / driver);
}

// A second call with the same usbPort writes into the same folder; an empty text then leaves an
// earlier value standing.
fs::path FakeSysfs::AddUsbDevice(int usbPort, const std::string& manufacturer,
                                 const std::string& product, const std::string& serial) {
    const fs::path device =
        Devices() / "pci0000:00" / "0000:00:14.0" / "usb1" / ("1-" + std::to_string(usbPort));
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

// Returns the tty's real folder, not its class entry, so that callers can add attributes such as
// type.
fs::path FakeSysfs::AddTtyUnder(const fs::path& device, const std::string& port) {
    const fs::path tty = device / "tty" / port;
    fs::create_directories(tty);
    RelativeLink(tty / "device", device);
    RelativeLink(tty / "subsystem", Sys() / "class" / "tty");
    RelativeLink(Sys() / "class" / "tty" / port, tty);
    // The same number for each port, so it cannot tell two of them apart.
    WriteAttribute(tty / "dev", "188:0");
    return tty;
}

void FakeSysfs::AddUsbSerial(const std::string& port, int usbPort, const std::string& manufacturer,
                             const std::string& product, const std::string& serial) {
    const fs::path usb = AddUsbDevice(usbPort, manufacturer, product, serial);
    // Port 2 gives 1-2/1-2:1.0, the only interface made for the device.
    const fs::path interface = usb / (usb.filename().string() + ":1.0");
    Bind(interface, "usb", "ftdi_sio");
    const fs::path serialPort = interface / port;
    Bind(serialPort, "usb-serial", "ftdi_sio");
    AddTtyUnder(serialPort, port);
}

void FakeSysfs::AddCdcAcm(const std::string& port, int usbPort, const std::string& manufacturer,
                          const std::string& product, const std::string& serial) {
    const fs::path usb = AddUsbDevice(usbPort, manufacturer, product, serial);
    const fs::path interface = usb / (usb.filename().string() + ":1.0");
    Bind(interface, "usb", "cdc_acm");
    AddTtyUnder(interface, port);
}

void FakeSysfs::AddUart(const std::string& port, int index, int type) {
    // Index must be a single digit: 1 gives 00:01, then 00:01:0 and 00:01:0.0 below it.
    const fs::path pnp = Devices() / "pnp0" / ("00:0" + std::to_string(index));
    Bind(pnp, "pnp", "serial");
    const fs::path controller = pnp / (pnp.filename().string() + ":0");
    Bind(controller, "serial-base", "ctrl");
    const fs::path serialPort = controller / (controller.filename().string() + ".0");
    Bind(serialPort, "serial-base", "port");
    WriteAttribute(AddTtyUnder(serialPort, port) / "type", std::to_string(type));
}

void FakeSysfs::AddPlaceholderUart(const std::string& port, int index) {
    // Shared by the placeholders; only the last folder carries the index, and binding the upper
    // two again changes nothing.
    const fs::path platform = Devices() / "platform" / "serial8250";
    Bind(platform, "platform", "serial8250");
    const fs::path controller = platform / "serial8250:0";
    Bind(controller, "serial-base", "ctrl");
    const fs::path serialPort = controller / ("serial8250:0." + std::to_string(index));
    Bind(serialPort, "serial-base", "port");
    WriteAttribute(AddTtyUnder(serialPort, port) / "type", "0");
}

void FakeSysfs::AddVirtualTty(const std::string& name) {
    const fs::path tty = Devices() / "virtual" / "tty" / name;
    fs::create_directories(tty);
    RelativeLink(tty / "subsystem", Sys() / "class" / "tty");
    RelativeLink(Sys() / "class" / "tty" / name, tty);
}

void FakeSysfs::AddById(const std::string& name, const std::string& port) {
    const fs::path link = Dev() / "serial" / "by-id" / name;
    fs::create_directories(link.parent_path());
    // Two levels up from serial/by-id is dev. The port's node is not created, so the link may
    // dangle; a name used twice throws.
    fs::create_symlink(fs::path("../..") / port, link);
}

void FakeSysfs::AddDriverlessTty(const std::string& port) {
    const fs::path device = Devices() / "platform" / ("unbound." + port);
    // The empty driver name leaves out the driver link, while the tty still has its device link.
    Bind(device, "platform", "");
    AddTtyUnder(device, port);
}

}  // namespace ortavo::test
