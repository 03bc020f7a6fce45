/*
 * Fills a FakeSysfs with ready-made sets of serial ports: each function first adds the devices
 * with their ttys, then the /dev/serial links that lead to them. Tty names start again at ttyUSB0
 * in each set, so every set needs a tree of its own.
 */
#include "tests/support/registry/BenchTrees.h"

namespace ortavo::test {

void AddTwinAdaptersOnAHub(FakeSysfs& tree) {
    const TUsbAdapter ch340{"", "1a86", "7523", "", "USB Serial", "", "ch341"};
    TUsbAdapter first = ch340;
    first.busPath = "1-4.1";
    TUsbAdapter second = ch340;
    second.busPath = "1-4.2";
    tree.AddUsbAdapter(first, {"ttyUSB0"});
    tree.AddUsbAdapter(second, {"ttyUSB1"});
    // Both adapters would get this same name, and a folder holds a name once; adding it a second
    // time would throw.
    tree.AddById("usb-1a86_USB_Serial-if00-port0", "ttyUSB1");
    tree.AddByPath("pci-0000:00:14.0-usb-0:4.1:1.0-port0", "ttyUSB0");
    tree.AddByPath("pci-0000:00:14.0-usbv2-0:4.1:1.0-port0", "ttyUSB0");
    tree.AddByPath("pci-0000:00:14.0-usb-0:4.2:1.0-port0", "ttyUSB1");
    tree.AddByPath("pci-0000:00:14.0-usbv2-0:4.2:1.0-port0", "ttyUSB1");
}

void AddQuadAdapter(FakeSysfs& tree) {
    tree.AddUsbAdapter({"1-3", "0403", "6011", "FTDI", "Quad RS232-HS", "FT4232H1", "ftdi_sio"},
                       {"ttyUSB0", "ttyUSB1", "ttyUSB2", "ttyUSB3"});
    for (int i = 0; i < 4; ++i) {
        const std::string port = "ttyUSB" + std::to_string(i);
        // The interface number appears in both kinds of link: for i = 2, ttyUSB2 gets if02 in
        // by-id and 1.2 in by-path.
        const std::string number = std::to_string(i);
        tree.AddById("usb-FTDI_Quad_RS232-HS_FT4232H1-if0" + number + "-port0", port);
        tree.AddByPath("pci-0000:00:14.0-usb-0:3:1." + number + "-port0", port);
        tree.AddByPath("pci-0000:00:14.0-usbv2-0:3:1." + number + "-port0", port);
    }
}

void AddUartAndAdapter(FakeSysfs& tree) {
    tree.AddUart("ttyS0", 0, 4);
    for (int i = 1; i < 4; ++i)
        tree.AddPlaceholderUart("ttyS" + std::to_string(i), i);
    tree.AddUsbAdapter({"1-2", "0403", "6001", "FTDI", "FT232R USB UART", "A601ABCD", "ftdi_sio"},
                       {"ttyUSB0"});
    tree.AddById("usb-FTDI_FT232R_USB_UART_A601ABCD-if00-port0", "ttyUSB0");
    tree.AddByPath("pci-0000:00:14.0-usb-0:2:1.0-port0", "ttyUSB0");
    tree.AddByPath("pci-0000:00:14.0-usbv2-0:2:1.0-port0", "ttyUSB0");
}

}  // namespace ortavo::test
