// The serial ports of a Linux host as the registry's serial ports key shows them, from fake
// sysfs trees.

#include "tests/support/registry/FakeSysfs.h"
#include "registry/PortListing.h"
#include "registry/Registry.h"
#include "registry/SerialCommKey.h"
#include "registry/posix/SysfsRegistryStore.h"
#include "registry/posix/SysfsSerialPorts.h"
#include "tests/support/registry/TestPty.h"
#include "registry/posix/UartType.h"
#include "registry/posix/VirtualPorts.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ortavo {

// Checks how the serial ports of a Linux host are found, described and ordered, and how the
// registry store shows them as values of the serial ports key. The tests build a fake sysfs tree
// on disk, list it, and compare rows of description and port with this operator. Some cases damage
// the tree between building and listing, to show what is lost and what remains. The last tests go
// through the store, where the description is the value's name and the port its data, and add
// virtual ports from a folder of links.
bool operator==(const TPortEntry& a, const TPortEntry& b) {
    return a.name == b.name && a.port == b.port;
}

// Like the comparison above, this stands outside the inner test namespace: GoogleTest and
// std::vector's own comparison find both by argument-dependent lookup, in the namespace of
// TPortEntry.
void PrintTo(const TPortEntry& entry, std::ostream* out) {
    *out << "{\"" << entry.name << "\", \"" << entry.port << "\"}";
}

namespace test {
namespace {

// A listing without a value is reported as a failure here, and the empty list returned in its
// place lets the test go on to its own comparison.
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
    // A UART of type 0 is left out just like the placeholders, although it was added in the same
    // way as the listed ones.
    tree.AddUart("ttyS4", 4, 0);
    for (const char* name : {"console", "tty", "tty0", "tty63", "ptmx"})
        tree.AddVirtualTty(name);
    tree.AddDriverlessTty("ttyX0");
    // Present with a driver, but no serial line that the port would open.
    tree.AddOtherTty("ttyRPMSG0", "rpmsg", "rpmsg_tty");

    // A USB adapter goes by what its maker says, not by the longer /dev/serial/by-id name.
    EXPECT_EQ(List(tree), (std::vector<TPortEntry>{
                              {"Arduino (www.arduino.cc) Uno 8573531", "ttyACM0"},
                              {"serial 16550A", "ttyS0"},
                              {"serial 16550A (ttyS2)", "ttyS2"},
                              {"serial 16550A (ttyS10)", "ttyS10"},
                              {"FTDI FT232R USB UART A601ABCD", "ttyUSB0"},
                              {"Prolific Technology Inc. USB-Serial Controller", "ttyUSB1"},
                          }));
}

TEST(SysfsSerialPorts, NamesStayUniqueAndNameTheDeviceWhenTheKernelGivesNoTexts) {
    FakeSysfs tree;
    tree.AddUsbSerial("ttyUSB0", 2, "QinHeng", "USB Serial", "");
    tree.AddUsbSerial("ttyUSB1", 3, "QinHeng", "USB Serial", "");
    // With all three texts empty, the USB vendor and product ids serve as the description.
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
    // The two sources name different ports: ttyS0 is only in the console table, with device number
    // 4:64, and ttyUSB1 only in the list of active consoles. Each source has to be enough by
    // itself. tty0 is in both, but as a virtual terminal it is not listed at all.
    tree.WriteConsoles({{"tty0", makedev(4, 0)}, {"ttyS0", makedev(4, 64)}});
    tree.WriteActiveConsoles("tty0 ttyUSB1");

    // The console mark already sets ttyS0 apart from ttyS1, so the second "serial 16550A" needs no
    // port in parentheses.
    EXPECT_EQ(List(tree), (std::vector<TPortEntry>{
                              {"serial 16550A (system console)", "ttyS0"},
                              {"serial 16550A", "ttyS1"},
                              {"FTDI FT232R USB UART A601ABCD", "ttyUSB0"},
                              {"QinHeng USB Serial (system console)", "ttyUSB1"},
                          }));
}

TEST(SysfsSerialPorts, AUartGoesByItsDriverAndTheKernelsNameOfItsType) {
    FakeSysfs tree;
    tree.AddPlatformUart("ttyS0", 0, 4);
    tree.AddPlatformUart("ttyS1", 1, 14);
    tree.AddPlatformUart("ttyS2", 2, 32);
    tree.AddPlatformUart("ttyS3", 3, 99);  // a type without a name known here
    tree.AddUart("ttyS4", 4, 1);

    // The first word is the driver and the second the name of the type. For type 99, which has no
    // name, the driver stands alone and the port is still listed.
    EXPECT_EQ(List(tree), (std::vector<TPortEntry>{
                              {"serial8250 16550A", "ttyS0"},
                              {"serial8250 NS16550A", "ttyS1"},
                              {"serial8250 AMBA", "ttyS2"},
                              {"serial8250", "ttyS3"},
                              {"serial 8250", "ttyS4"},
                          }));
}

// The whole attribute has to be a plain number: a sign, a leading blank, a trailing letter or an
// empty text gives no name. 0 and 33 are well-formed numbers, but have no name either.
TEST(UartType, NamesTheKernelsTypeNumbersAndNothingElse) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"1", "8250"},        {"3", "16550"},       {"4", "16550A"},      {"8", "TI16750"},
        {"10", "16C950/954"}, {"14", "NS16550A"},   {"32", "AMBA"},       {"0", std::nullopt},
        {"33", std::nullopt}, {"-4", std::nullopt}, {"4x", std::nullopt}, {"", std::nullopt},
        {" 4", std::nullopt},
    };
    for (const auto& [attribute, name] : cases)
        EXPECT_EQ(UartTypeName(attribute), name) << '"' << attribute << '"';
}

TEST(SysfsSerialPorts, AHostWithoutSerialDevicesHasAnEmptyListAndOneWithoutSysfsNone) {
    FakeSysfs tree;
    tree.AddVirtualTty("console");
    tree.AddPlaceholderUart("ttyS0", 0);
    EXPECT_EQ(List(tree), std::vector<TPortEntry>{});

    // An empty list and no list are different results: the tree above has sysfs but no usable
    // port, while here the sys root does not exist and the optional is empty.
    EXPECT_FALSE(
        ListSysfsSerialPorts({tree.Proc(), tree.Root() / "no-sys", tree.Dev()}).has_value());
}

namespace fs = std::filesystem;

// The directory of the device behind a port, as class/tty links it.
fs::path DeviceOf(const FakeSysfs& tree, const std::string& port) {
    // The links are resolved so that the cases can climb with parent_path() through the real
    // device directories; on the unresolved path it would lead back up through class/tty.
    return fs::canonical(tree.Sys() / "class" / "tty" / port / "device");
}

// The link's target is its own file name, so resolving it never ends and the system reports an
// error. Whatever stood there is removed first, as a link cannot be created over an existing file;
// removing a path that does not exist is no error.
void PlantLinkLoop(const fs::path& at) {
    fs::remove(at);
    fs::create_symlink(at.filename(), at);
}

// Opening a FIFO for reading normally waits until a writer comes, and none does here, so a listing
// that opened it that way would hang. A failed ASSERT leaves only this function; the calling test
// goes on.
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
    // The damage has to come after both devices are built, because the cases look up their
    // directories, and before the listing.
    GetParam().plant(tree);
    EXPECT_EQ(List(tree), GetParam().listed);
}

// The rows of the two devices when nothing is wrong with them. A case writes out a row of its own
// only where its damage changes the description.
const TPortEntry kUart = {"serial 16550A", "ttyS0"};
const TPortEntry kAdapter = {"FTDI FT232R USB UART A601ABCD", "ttyUSB0"};

// In each case both ports stay listed; at most the description of the damaged device changes, and
// the other device keeps its usual row.
INSTANTIATE_TEST_SUITE_P(
    Cases, SysfsBrokenTree,
    ::testing::Values(
        TBrokenTree{"LinkLoopWhereTheUsbIdsAreLookedFor",
                    [](const FakeSysfs& t) { PlantLinkLoop(DeviceOf(t, "ttyUSB0") / "idVendor"); },
                    {kUart, kAdapter}},
        TBrokenTree{"LinkLoopAsTheUartsDriver",
                    [](const FakeSysfs& t) {
                        // The driver's link lies two levels above the UART's own device directory.
                        // With it unusable the description begins with "port" instead of "serial",
                        // while the type is still read.
                        PlantLinkLoop(DeviceOf(t, "ttyS0").parent_path().parent_path() / "driver");
                    },
                    {{"port 16550A", "ttyS0"}, kAdapter}},
        TBrokenTree{"FifoAsAUsbString",
                    [](const FakeSysfs& t) {
                        // The adapter's texts lie two levels above the port's directory. Without
                        // the product, the maker and the serial number are joined with a single
                        // blank: "FTDI A601ABCD".
                        PlantFifo(DeviceOf(t, "ttyUSB0").parent_path().parent_path() / "product");
                    },
                    {kUart, {"FTDI A601ABCD", "ttyUSB0"}}},
        TBrokenTree{
            "FifoAsTheUartsType",
            [](const FakeSysfs& t) { PlantFifo(t.Sys() / "class" / "tty" / "ttyS0" / "type"); },
            {{"serial", "ttyS0"}, kAdapter}}),
    [](const ::testing::TestParamInfo<TBrokenTree>& info) { return info.param.what; });

// A device names itself: whatever control characters it puts into its strings reach neither
// the window's list nor a terminal.
TEST(SysfsSerialPorts, ControlCharactersInDescriptionsShowAsQuestionMarks) {
    FakeSysfs tree;
    tree.AddUsbSerial("ttyUSB0", 2, "A\tB\x1b[31mRED", "Z\u00fcrich \u009b2J", "S\x7f\x01Z\r");
    // A right-to-left override would turn the rest of the row around, the port name with it;
    // a lone 9B byte is CSI to a terminal that is not in UTF-8.
    tree.AddUsbSerial("ttyUSB1", 3, "Maker \u202Enur.exe", "Adapter\u2066\u200B", "\x9BK");

    // The two-byte form of U+009B gives a single "?", and so does the lone 9B byte. The carriage
    // return that ends the serial number is dropped and not shown as "?".
    EXPECT_EQ(List(tree), (std::vector<TPortEntry>{
                              {"A?B?[31mRED Z\u00fcrich ?2J S??Z", "ttyUSB0"},
                              {"Maker ?nur.exe Adapter?? ?K", "ttyUSB1"},
                          }));
}

TEST(SysfsSerialPorts, ListsInNameOrderWithTheTrailingNumberAsANumber) {
    FakeSysfs tree;
    tree.AddUart("ttyS10", 10, 4);
    tree.AddUsbSerial("ttyUSB0", 2, "", "", "");
    tree.AddUart("ttyS2", 2, 4);
    tree.AddUart("ttyS", 7, 4);
    tree.AddCdcAcm("ttyACM0", 4, "", "", "");
    tree.AddUart("ttyS0", 0, 4);
    tree.AddUart("ttyS02", 3, 4);

    std::vector<std::string> order;
    for (const TPortEntry& entry : List(tree))
        order.push_back(entry.port);
    // "ttyS" without a number comes before "ttyS0". "ttyS02" and "ttyS2" have the same number, and
    // the one with the leading zero comes first. 10 follows 2 because the numbers are compared by
    // value.
    EXPECT_EQ(order, (std::vector<std::string>{"ttyACM0", "ttyS", "ttyS0", "ttyS02", "ttyS2",
                                               "ttyS10", "ttyUSB0"}));
}

TEST(SysfsRegistryStore, OpensOnlyTheSerialPortsKeyAndReadsEachPortAsAString) {
    FakeSysfs tree;
    tree.AddUsbSerial("ttyUSB0", 2, "FTDI", "FT232R USB UART", "A601ABCD");
    tree.AddUart("ttyS0", 0, 4);
    TRegistry registry(std::make_unique<TSysfsRegistryStore>(tree.Roots(), ""));

    // The parent of the serial ports key is refused too, although its path is the beginning of the
    // one that opens.
    EXPECT_FALSE(registry.OpenKeyReadOnly("HARDWARE\\DEVICEMAP"));
    EXPECT_FALSE(registry.OpenKeyReadOnly("SOFTWARE\\Microsoft"));
    // The same registry object opens the key anew in each round, after CloseKey; neither case nor
    // a trailing backslash may matter.
    for (const char* key :
         {kSerialCommKey, "HARDWARE\\DEVICEMAP\\SERIALCOMM", "hardware\\devicemap\\serialcomm\\"}) {
        ASSERT_TRUE(registry.OpenKeyReadOnly(key)) << key;
        const std::vector<std::string> names = registry.GetValueNames();
        // This has to stop the test, since the next lines index both names.
        ASSERT_EQ(names.size(), 2u);
        EXPECT_EQ(registry.ReadString(names[0]), "ttyS0");
        EXPECT_EQ(registry.ReadString(names[1]), "ttyUSB0");
        registry.CloseKey();
    }
}

// One condition of the sys root. The function changes the tree on disk and returns the root the
// store shall use, which need not be the tree's own; the flag tells whether class/tty can be read
// in that state.
struct TSysfsState {
    const char* what;
    std::function<fs::path(const FakeSysfs&)> sys;  // plants the state, gives the sys root
    bool read;
};

void PrintTo(const TSysfsState& state, std::ostream* out) {
    *out << state.what;
}

class SysfsState : public ::testing::TestWithParam<TSysfsState> {};

// The virtual ports do not depend on sysfs: without it they are listed all the same, in the
// window's list as in the store, and the store tells that the system's part is missing. An
// empty class/tty is a host without serial devices, no failure.
TEST_P(SysfsState, TheVirtualPortsAreListedAndAnUnreadSysfsSaysSo) {
    FakeSysfs tree;
    const fs::path sys = GetParam().sys(tree);
    const fs::path folder = tree.Root() / "ortavo-check" / "ports";
    MakeVirtualPortsFolder(folder);
    // The pseudo-terminal has to live until the end of the test: the link in the folder points to
    // its slave side, which goes away when the master is closed.
    TestPty pty;
    fs::create_symlink(pty.SlavePath(), folder / "ortavo-sim-7");
    // PortListItems gets a store of its own from this lambda, while the one opened further down is
    // kept in the test so that it can be asked for the unread source.
    auto store = [&] {
        return std::make_unique<TSysfsRegistryStore>(TSystemRoots{tree.Proc(), sys, tree.Dev()},
                                                     folder);
    };

    // A list item is the description, a carriage return and then the port's name, which for a
    // virtual port is the name of its link.
    EXPECT_EQ(PortListItems(store()),
              std::vector<std::string>{"virtual port\r assigned as: ortavo-sim-7"});
    TSysfsRegistryStore opened({tree.Proc(), sys, tree.Dev()}, folder);
    ASSERT_TRUE(opened.OpenKey(kSerialCommKey));
    // An empty text means that the system's part was read. Otherwise the text has to begin with
    // the path of class/tty and a colon; rfind from position 0 matches only at the start. The
    // reason that follows differs between the states and is not compared.
    if (GetParam().read)
        EXPECT_EQ(opened.UnreadSource(), "");
    else
        EXPECT_EQ(opened.UnreadSource().rfind((sys / "class" / "tty").string() + ": ", 0), 0u)
            << opened.UnreadSource();
    EXPECT_EQ(opened.ValueNames(), std::vector<std::string>{"virtual port"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SysfsState,
    ::testing::Values(
        TSysfsState{"EmptyClassTty", [](const FakeSysfs& t) { return t.Sys(); }, true},
        TSysfsState{"BareTmpfs",
                    [](const FakeSysfs& t) {
                        // A sys root that exists but is empty, so that class/tty is missing below
                        // it; the next case lacks the root itself.
                        fs::create_directory(t.Root() / "bare");
                        return t.Root() / "bare";
                    },
                    false},
        TSysfsState{"NoSysAtAll", [](const FakeSysfs& t) { return t.Root() / "no-sys"; }, false},
        TSysfsState{"ClassTtyNoFolder",
                    [](const FakeSysfs& t) {
                        // fs::remove deletes a directory only when it is empty, which holds here
                        // as no device was added. A plain file then takes its place, so the path
                        // exists but cannot be listed.
                        fs::remove(t.Sys() / "class" / "tty");
                        WriteAttribute(t.Sys() / "class" / "tty", "");
                        return t.Sys();
                    },
                    false}),
    [](const ::testing::TestParamInfo<TSysfsState>& info) { return info.param.what; });

}  // namespace
}  // namespace test
}  // namespace ortavo
