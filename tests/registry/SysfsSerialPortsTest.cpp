// The serial ports of a Linux host as the registry's serial ports key shows them, from fake
// sysfs trees.

#include "FakeSysfs.h"
#include "Registry.h"
#include "SerialCommKey.h"
#include "SysfsRegistryStore.h"
#include "SysfsSerialPorts.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ortavo {

bool operator==(const TPortEntry& a, const TPortEntry& b) {
    return a.name == b.name && a.port == b.port;
}

void PrintTo(const TPortEntry& entry, std::ostream* out) {
    *out << "{\"" << entry.name << "\", \"" << entry.port << "\"}";
}

namespace test {
namespace {

std::vector<TPortEntry> List(const FakeSysfs& tree) {
    const auto ports = ListSysfsSerialPorts(tree.Roots());
    EXPECT_TRUE(ports.has_value());
    return ports.value_or(std::vector<TPortEntry>{});
}

TEST(SysfsSerialPorts, ListsPresentDevicesOnlyDescribedAndInPortOrder) {
    FakeSysfs tree;
    tree.AddUsbSerial("ttyUSB0", 2, "FTDI", "FT232R USB UART", "A601ABCD");
    tree.AddById("usb-FTDI_FT232R_USB_UART_A601ABCD-if00-port0", "ttyUSB0");
    tree.AddUsbSerial("ttyUSB1", 4, "Prolific Technology Inc.", "USB-Serial Controller", "");
    tree.AddCdcAcm("ttyACM0", 3, "Arduino (www.arduino.cc)", "Uno", "8573531");
    tree.AddUart("ttyS0", 0, 4);
    tree.AddUart("ttyS10", 1, 4);
    tree.AddUart("ttyS2", 2, 4);
    tree.AddPlaceholderUart("ttyS1", 1);
    tree.AddPlaceholderUart("ttyS3", 3);
    tree.AddUart("ttyS4", 4, 0);
    for (const char* name : {"console", "tty", "tty0", "tty63", "ptmx"})
        tree.AddVirtualTty(name);
    tree.AddDriverlessTty("ttyX0");
    // Present with a driver, but no serial line that the port would open.
    tree.AddOtherTty("ttyRPMSG0", "rpmsg", "rpmsg_tty");

    EXPECT_EQ(List(tree), (std::vector<TPortEntry>{
                              {"Arduino (www.arduino.cc) Uno 8573531", "ttyACM0"},
                              {"serial /devices/pnp0/00:00/00:00:0/00:00:0.0", "ttyS0"},
                              {"serial /devices/pnp0/00:02/00:02:0/00:02:0.0", "ttyS2"},
                              {"serial /devices/pnp0/00:01/00:01:0/00:01:0.0", "ttyS10"},
                              {"usb-FTDI_FT232R_USB_UART_A601ABCD-if00-port0", "ttyUSB0"},
                              {"Prolific Technology Inc. USB-Serial Controller", "ttyUSB1"},
                          }));
}

TEST(SysfsSerialPorts, NamesStayUniqueAndNameTheDeviceWhenTheKernelGivesNoTexts) {
    FakeSysfs tree;
    tree.AddUsbSerial("ttyUSB0", 2, "QinHeng", "USB Serial", "");
    tree.AddUsbSerial("ttyUSB1", 3, "QinHeng", "USB Serial", "");
    tree.AddCdcAcm("ttyACM0", 4, "", "", "");

    EXPECT_EQ(List(tree), (std::vector<TPortEntry>{
                              {"USB 0403:6001", "ttyACM0"},
                              {"QinHeng USB Serial", "ttyUSB0"},
                              {"QinHeng USB Serial (ttyUSB1)", "ttyUSB1"},
                          }));
}

TEST(SysfsSerialPorts, AnActiveKernelConsoleSaysSoAfterItsName) {
    FakeSysfs tree;
    tree.AddUart("ttyS0", 0, 4);
    tree.AddUart("ttyS1", 1, 4);
    tree.AddUsbSerial("ttyUSB0", 2, "FTDI", "FT232R USB UART", "A601ABCD");
    tree.AddById("usb-FTDI_FT232R_USB_UART_A601ABCD-if00-port0", "ttyUSB0");
    tree.AddUsbSerial("ttyUSB1", 3, "QinHeng", "USB Serial", "");
    tree.AddVirtualTty("tty0");
    tree.WriteConsoles({{"tty0", makedev(4, 0)}, {"ttyS0", makedev(4, 64)}});
    tree.WriteActiveConsoles("tty0 ttyUSB1");

    EXPECT_EQ(List(tree),
              (std::vector<TPortEntry>{
                  {"serial (system console) /devices/pnp0/00:00/00:00:0/00:00:0.0", "ttyS0"},
                  {"serial /devices/pnp0/00:01/00:01:0/00:01:0.0", "ttyS1"},
                  {"usb-FTDI_FT232R_USB_UART_A601ABCD-if00-port0", "ttyUSB0"},
                  {"QinHeng USB Serial (system console)", "ttyUSB1"},
              }));
}

TEST(SysfsSerialPorts, AHostWithoutSerialDevicesHasAnEmptyListAndOneWithoutSysfsNone) {
    FakeSysfs tree;
    tree.AddVirtualTty("console");
    tree.AddPlaceholderUart("ttyS0", 0);
    EXPECT_EQ(List(tree), std::vector<TPortEntry>{});

    EXPECT_FALSE(
        ListSysfsSerialPorts({tree.Proc(), tree.Root() / "no-sys", tree.Dev()}).has_value());
}

namespace fs = std::filesystem;

// The directory of the device behind a port, as class/tty links it.
fs::path DeviceOf(const FakeSysfs& tree, const std::string& port) {
    return fs::canonical(tree.Sys() / "class" / "tty" / port / "device");
}

void PlantLinkLoop(const fs::path& at) {
    fs::remove(at);
    fs::create_symlink(at.filename(), at);
}

void PlantFifo(const fs::path& at) {
    fs::remove(at);
    ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0) << at;
}

struct TBrokenTree {
    const char* what;
    std::function<void(const FakeSysfs&)> plant;
    std::vector<TPortEntry> listed;
};

void PrintTo(const TBrokenTree& tree, std::ostream* out) {
    *out << tree.what;
}

class SysfsBrokenTree : public ::testing::TestWithParam<TBrokenTree> {};

// A USB adapter and a UART; each case breaks one thing that the listing looks at.
TEST_P(SysfsBrokenTree, CostsOnlyWhatItHidesAndNeverBlocks) {
    FakeSysfs tree;
    tree.AddUsbSerial("ttyUSB0", 2, "FTDI", "FT232R USB UART", "A601ABCD");
    tree.AddUart("ttyS0", 0, 4);
    GetParam().plant(tree);
    EXPECT_EQ(List(tree), GetParam().listed);
}

const TPortEntry kUart = {"serial /devices/pnp0/00:00/00:00:0/00:00:0.0", "ttyS0"};
const TPortEntry kAdapter = {"FTDI FT232R USB UART A601ABCD", "ttyUSB0"};

INSTANTIATE_TEST_SUITE_P(
    Cases, SysfsBrokenTree,
    ::testing::Values(
        TBrokenTree{"LinkLoopWhereTheUsbIdsAreLookedFor",
                    [](const FakeSysfs& t) { PlantLinkLoop(DeviceOf(t, "ttyUSB0") / "idVendor"); },
                    {kUart, kAdapter}},
        TBrokenTree{"LinkLoopAsTheUartsDriver",
                    [](const FakeSysfs& t) {
                        PlantLinkLoop(DeviceOf(t, "ttyS0").parent_path().parent_path() / "driver");
                    },
                    {{"port /devices/pnp0/00:00/00:00:0/00:00:0.0", "ttyS0"}, kAdapter}},
        TBrokenTree{"FifoAsAUsbString",
                    [](const FakeSysfs& t) {
                        PlantFifo(DeviceOf(t, "ttyUSB0").parent_path().parent_path() / "product");
                    },
                    {kUart, {"FTDI A601ABCD", "ttyUSB0"}}},
        TBrokenTree{
            "FifoAsTheUartsType",
            [](const FakeSysfs& t) { PlantFifo(t.Sys() / "class" / "tty" / "ttyS0" / "type"); },
            {kUart, kAdapter}}),
    [](const ::testing::TestParamInfo<TBrokenTree>& info) { return info.param.what; });

// A device names itself: whatever control characters it puts into its strings (or udev into
// a link's name) reach neither the window's list nor a terminal.
TEST(SysfsSerialPorts, ControlCharactersInDescriptionsShowAsQuestionMarks) {
    FakeSysfs tree;
    tree.AddUsbSerial("ttyUSB0", 2, "A\tB\x1b[31mRED", "Z\u00fcrich \u009b2J", "S\x7f\x01Z\r");
    tree.AddUsbSerial("ttyUSB1", 3, "FTDI", "FT232R USB UART", "A601ABCD");
    tree.AddById("usb-FTDI\x1b]0;owned\x07-if00", "ttyUSB1");

    EXPECT_EQ(List(tree), (std::vector<TPortEntry>{
                              {"A?B?[31mRED Z\u00fcrich ?2J S??Z", "ttyUSB0"},
                              {"usb-FTDI?]0;owned?-if00", "ttyUSB1"},
                          }));
}

TEST(SysfsSerialPorts, PortOrderComparesTheTrailingNumberAsANumber) {
    const std::vector<std::string> ordered = {"ttyACM0", "ttyAMA0", "ttyS",   "ttyS0",
                                              "ttyS2",   "ttyS10",  "ttyUSB0"};
    for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
        EXPECT_TRUE(PortOrderLess(ordered[i], ordered[i + 1]))
            << ordered[i] << " < " << ordered[i + 1];
        EXPECT_FALSE(PortOrderLess(ordered[i + 1], ordered[i])) << ordered[i + 1];
    }
    EXPECT_FALSE(PortOrderLess("ttyS1", "ttyS1"));
}

TEST(SysfsRegistryStore, OpensOnlyTheSerialPortsKeyAndReadsEachPortAsAString) {
    FakeSysfs tree;
    tree.AddUsbSerial("ttyUSB0", 2, "FTDI", "FT232R USB UART", "A601ABCD");
    tree.AddUart("ttyS0", 0, 4);
    TRegistry registry(std::make_unique<TSysfsRegistryStore>(tree.Roots(), ""));

    EXPECT_FALSE(registry.OpenKeyReadOnly("HARDWARE\\DEVICEMAP"));
    EXPECT_FALSE(registry.OpenKeyReadOnly("SOFTWARE\\Microsoft"));
    for (const char* key :
         {kSerialCommKey, "HARDWARE\\DEVICEMAP\\SERIALCOMM", "hardware\\devicemap\\serialcomm\\"}) {
        ASSERT_TRUE(registry.OpenKeyReadOnly(key)) << key;
        const std::vector<std::string> names = registry.GetValueNames();
        ASSERT_EQ(names.size(), 2u);
        EXPECT_EQ(registry.ReadString(names[0]), "ttyS0");
        EXPECT_EQ(registry.ReadString(names[1]), "ttyUSB0");
        registry.CloseKey();
    }
}

TEST(SysfsRegistryStore, WithoutSysfsTheKeyIsMissing) {
    FakeSysfs tree;
    TRegistry registry(std::make_unique<TSysfsRegistryStore>(
        TSystemRoots{tree.Proc(), tree.Root() / "no-sys", tree.Dev()}, ""));
    EXPECT_FALSE(registry.OpenKeyReadOnly(kSerialCommKey));
}

}  // namespace
}  // namespace test
}  // namespace ortavo
