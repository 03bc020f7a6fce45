#pragma once
// Test benches as sysfs and udev show them, recorded as FakeSysfs trees: the adapters'
// places on the bus, their ids and strings, and the /dev/serial links udev makes for them
// (by-id: usb-<maker or vendor id>_<product>[_<serial>]-if<NN>-port0; by-path: the
// controller and the bus path, once in the older and once in the newer "usbv2" spelling).

#include "tests/support/registry/FakeSysfs.h"

namespace ortavo::test {

// Two CH340 adapters without maker or serial number on one hub (1-4.1: ttyUSB0, 1-4.2:
// ttyUSB1). Only their bus paths tell them apart: their one by-id name leads to ttyUSB1,
// the one udev saw last.
void AddTwinAdaptersOnAHub(FakeSysfs& tree);

// An FT4232H at 1-3 with serial number FT4232H1: four interfaces, ttyUSB0 to ttyUSB3.
void AddQuadAdapter(FakeSysfs& tree);

// A PC's UART (ttyS0, a 16550A on the PnP "serial" driver; ttyS1 to ttyS3 the 8250 driver's
// placeholders) and an FT232R at 1-2 with serial number A601ABCD as ttyUSB0.
void AddUartAndAdapter(FakeSysfs& tree);

}  // namespace ortavo::test
