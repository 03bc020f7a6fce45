#pragma once
// A made-up /proc, /sys and /dev in a temporary folder, laid out as the kernel lays out the
// devices that matter for the port listing and for what the port may open. Every tty has a
// device number (a UART's ttySn 4:64+n, ttyUSBn 188:n, ttyACMn 166:n, as the kernel gives
// them) and its /sys/dev/char link.

#include "base/posix/SystemRoots.h"
#include "tests/support/TempFolder.h"

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace ortavo::test {

// A USB serial adapter as the kernel shows it; empty texts leave the attribute out.
struct TUsbAdapter {
    std::string busPath;  // its place on the bus: "1-4.2" is port 2 of the hub at port 4
    std::string vendorId;
    std::string productId;
    std::string manufacturer;
    std::string product;
    std::string serial;
    std::string driver;  // the usb-serial driver: ftdi_sio, ch341
};

class FakeSysfs {
public:
    FakeSysfs();

    std::filesystem::path Sys() const { return folder_.Path() / "sys"; }
    std::filesystem::path Dev() const { return folder_.Path() / "dev"; }
    std::filesystem::path Proc() const { return folder_.Path() / "proc"; }
    std::filesystem::path Root() const { return folder_.Path(); }
    TSystemRoots Roots() const { return {Proc(), Sys(), Dev()}; }

    // An FTDI-like adapter on a usb-serial driver: usbN/1-N/1-N:1.0/ttyUSBn. Empty texts
    // leave the attribute out.
    void AddUsbSerial(const std::string& port, int usbPort, const std::string& manufacturer,
                      const std::string& product, const std::string& serial);
    // An adapter at its place on the bus, the hubs above it made as well, with one interface
    // per port (busPath:1.0, busPath:1.1, ... with their bInterfaceNumber) and a usb-serial
    // tty on each.
    void AddUsbAdapter(const TUsbAdapter& adapter, const std::vector<std::string>& ports);
    // A CDC-ACM device: the tty sits right on the USB interface.
    void AddCdcAcm(const std::string& port, int usbPort, const std::string& manufacturer,
                   const std::string& product, const std::string& serial);
    // A UART found by the 8250 driver through PnP, behind the serial core's port devices,
    // with the type attribute the serial core reports (0: not found).
    void AddUart(const std::string& port, int index, int type);
    // The 8250 driver's placeholder ports on its platform device, type 0.
    void AddPlaceholderUart(const std::string& port, int index);
    // A UART on the 8250 driver's platform device that the serial core found (type > 0), as
    // a board's built-in UARTs are.
    void AddPlatformUart(const std::string& port, int index, int type);
    // console, tty, tty0, tty63, ptmx: ttys of devices/virtual, with no device link.
    void AddVirtualTty(const std::string& name);
    // A character device of another class (mem), as /dev/null is.
    void AddMemoryDevice(const std::string& name, dev_t number);
    // /dev/serial/by-id/NAME -> ../../PORT, as udev makes it.
    void AddById(const std::string& name, const std::string& port);
    // /dev/serial/by-path/NAME -> ../../PORT.
    void AddByPath(const std::string& name, const std::string& port);
    // A device that has no driver bound to it.
    void AddDriverlessTty(const std::string& port);
    // A tty on a device of another bus, driven by neither a UART nor a USB driver (rpmsg_tty).
    void AddOtherTty(const std::string& port, const std::string& bus, const std::string& driver);

    // Gives the tty another number (a pseudo-terminal's, say, to play the device).
    void Renumber(const std::string& tty, dev_t number);
    // proc/consoles, one line per console in the kernel's layout, the number last.
    void WriteConsoles(const std::vector<std::pair<std::string, dev_t>>& consoles);
    // class/tty/console/active: the names, blank-separated. Adds the console tty.
    void WriteActiveConsoles(const std::string& names);

private:
    std::filesystem::path Devices() const { return Sys() / "devices"; }
    std::filesystem::path UsbBus() const;
    // dev/serial/FOLDER/NAME -> ../../PORT.
    void AddSerialLink(const std::string& folder, const std::string& name, const std::string& port);
    // dir/subsystem and dir/driver links into sys/bus.
    void Bind(const std::filesystem::path& dir, const std::string& bus, const std::string& driver);
    std::filesystem::path AddUsbDevice(int usbPort, const std::string& manufacturer,
                                       const std::string& product, const std::string& serial);
    // device/tty/PORT, the class/tty link to it, its device link back, its number.
    std::filesystem::path AddTtyUnder(const std::filesystem::path& device, const std::string& port,
                                      dev_t number);
    // The tty's dev file and the dev/char link to its folder.
    void Number(const std::filesystem::path& tty, dev_t number);

    TempFolder folder_;
};

// A relative symbolic link at link to target, as sysfs has them.
void RelativeLink(const std::filesystem::path& link, const std::filesystem::path& target);
void WriteAttribute(const std::filesystem::path& file, const std::string& value);

}  // namespace ortavo::test
