#pragma once
// A made-up /sys and /dev in a temporary folder, laid out as the kernel lays out the
// devices that matter for the port listing.

#include "TempFolder.h"

#include <filesystem>
#include <string>

namespace ortavo::test {

class FakeSysfs {
public:
    FakeSysfs();

    std::filesystem::path Sys() const { return folder_.Path() / "sys"; }
    std::filesystem::path Dev() const { return folder_.Path() / "dev"; }
    std::filesystem::path Root() const { return folder_.Path(); }

    // An FTDI-like adapter on a usb-serial driver: usbN/1-N/1-N:1.0/ttyUSBn. Empty texts
    // leave the attribute out.
    void AddUsbSerial(const std::string& port, int usbPort, const std::string& manufacturer,
                      const std::string& product, const std::string& serial);
    // A CDC-ACM device: the tty sits right on the USB interface.
    void AddCdcAcm(const std::string& port, int usbPort, const std::string& manufacturer,
                   const std::string& product, const std::string& serial);
    // A UART found by the 8250 driver through PnP, behind the serial core's port devices,
    // with the type attribute the serial core reports (0: not found).
    void AddUart(const std::string& port, int index, int type);
    // The 8250 driver's placeholder ports on its platform device, type 0.
    void AddPlaceholderUart(const std::string& port, int index);
    // console, tty0, ptmx: ttys of devices/virtual, with no device link.
    void AddVirtualTty(const std::string& name);
    // /dev/serial/by-id/NAME -> ../../PORT, as udev makes it.
    void AddById(const std::string& name, const std::string& port);
    // A device that has no driver bound to it.
    void AddDriverlessTty(const std::string& port);

private:
    std::filesystem::path Devices() const { return Sys() / "devices"; }
    // dir/subsystem and dir/driver links into sys/bus.
    void Bind(const std::filesystem::path& dir, const std::string& bus, const std::string& driver);
    std::filesystem::path AddUsbDevice(int usbPort, const std::string& manufacturer,
                                       const std::string& product, const std::string& serial);
    // device/tty/PORT, the class/tty link to it, its device link back.
    std::filesystem::path AddTtyUnder(const std::filesystem::path& device, const std::string& port);

    TempFolder folder_;
};

// A relative symbolic link at link to target, as sysfs has them.
void RelativeLink(const std::filesystem::path& link, const std::filesystem::path& target);
void WriteAttribute(const std::filesystem::path& file, const std::string& value);

}  // namespace ortavo::test
