// Which device each port is, from recorded benches (BenchTrees.h) and from trees that a
// device or a planted link has made hostile.

#include "tests/support/registry/BenchTrees.h"
#include "tests/support/registry/FakeSysfs.h"
#include "registry/PortIdentity.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ortavo {

namespace {

// Keeps a missing text apart from an empty one: the first prints as a bare dash, the second as two
// quotes.
void PrintText(const char* key, const std::optional<std::string>& text, std::ostream* out) {
    *out << ' ' << key << '=' << (text ? '"' + *text + '"' : std::string("-"));
}

}  // namespace

// Found by GoogleTest through the type's namespace, which is why it stands outside the unnamed
// one. Parts the identity lacks are left out, so an on-board UART reads {tty="ttyS0" uart:
// driver="serial" type="16550A"}.
void PrintTo(const TPortIdentity& identity, std::ostream* out) {
    *out << "{tty=\"" << identity.tty << '"';
    if (const auto& usb = identity.usb) {
        *out << " usb:";
        PrintText("vendor", usb->vendorId, out);
        PrintText("product_id", usb->productId, out);
        PrintText("serial", usb->serial, out);
        PrintText("manufacturer", usb->manufacturer, out);
        PrintText("product", usb->product, out);
        *out << " interface="
             << (usb->interfaceNumber ? std::to_string(*usb->interfaceNumber) : "-")
             << " bus=" << usb->busPath;
    }
    if (const auto& uart = identity.uart) {
        *out << " uart:";
        PrintText("driver", uart->driver, out);
        PrintText("type", uart->type, out);
    }
    if (const auto& port = identity.virtualPort) {
        *out << " virtual: link=" << port->link;
        PrintText("target", port->target, out);
    }
    for (const std::string& link : identity.byId)
        *out << " by-id " << link;
    for (const std::string& link : identity.byPath)
        *out << " by-path " << link;
    *out << '}';
}

namespace test {
namespace {

namespace fs = std::filesystem;

// Full paths, since the tree lies in a temporary folder whose name the tables cannot know. The
// order of the names is kept.
std::vector<std::string> Links(const FakeSysfs& tree, const char* folder,
                               const std::vector<std::string>& names) {
    std::vector<std::string> links;
    for (const std::string& name : names)
        links.push_back((tree.Dev() / "serial" / folder / name).string());
    return links;
}

// What a recorded bench tells of one of its ports; the links by their names in by-id and
// by-path.
struct TBenchPort {
    // Also the name of the generated test, so letters and digits only, and no name twice in a
    // table.
    const char* what;
    // Fills the empty tree; a named bench or a lambda of the case's own.
    std::function<void(FakeSysfs&)> bench;
    std::string tty;
    // An empty optional here or in uart means that the identity must lack that part, not that it
    // goes unchecked.
    std::optional<TUsbIdentity> usb;
    std::optional<TUartIdentity> uart;
    std::vector<std::string> byId;
    std::vector<std::string> byPath;
};

// Without it GoogleTest would print the parameter as raw bytes.
void PrintTo(const TBenchPort& port, std::ostream* out) {
    *out << port.what;
}

// Needs the very tree that the identity is read from, because the link paths begin with its
// folder. No port of a bench is a virtual one, hence the fixed nullopt.
TPortIdentity Expected(const FakeSysfs& tree, const TBenchPort& port) {
    return {port.tty,
            port.usb,
            port.uart,
            std::nullopt,
            Links(tree, "by-id", port.byId),
            Links(tree, "by-path", port.byPath)};
}

class RecordedBench : public ::testing::TestWithParam<TBenchPort> {};

TEST_P(RecordedBench, EachPortIsKnownByWhatSysfsAndUdevSayOfIt) {
    FakeSysfs tree;
    GetParam().bench(tree);
    EXPECT_EQ(TtyIdentity(GetParam().tty, tree.Roots()), Expected(tree, GetParam()));
}

// What the two adapters have in common, down to the missing serial number and manufacturer; the
// bus path stays blank until Twin fills it in.
const TUsbIdentity kTwin{"1a86", "7523", std::nullopt, std::nullopt, "USB Serial", 0, ""};

TUsbIdentity Twin(const char* busPath) {
    TUsbIdentity usb = kTwin;
    usb.busPath = busPath;
    return usb;
}

// The interface counts twice, as a number and as the end of the bus path: 3 gives 1-3:1.3.
TUsbIdentity Quad(unsigned interface) {
    return {"0403",
            "6011",
            "FT4232H1",
            "FTDI",
            "Quad RS232-HS",
            interface,
            "1-3:1." + std::to_string(interface)};
}

const TUsbIdentity kFt232{"0403", "6001", "A601ABCD", "FTDI", "FT232R USB UART", 0, "1-2:1.0"};

// Each port here has either a USB part or a UART part, never both, so one of the two optionals is
// always nullopt. The two lists after them are the by-id and the by-path names, in this order.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordedBench,
    ::testing::Values(
        // One by-id name for both, udev's last: only the bus paths tell them apart.
        TBenchPort{
            "TwinWithoutTheById",
            AddTwinAdaptersOnAHub,
            "ttyUSB0",
            Twin("1-4.1:1.0"),
            std::nullopt,
            {},
            {"pci-0000:00:14.0-usb-0:4.1:1.0-port0", "pci-0000:00:14.0-usbv2-0:4.1:1.0-port0"}},
        TBenchPort{
            "TwinWithTheById",
            AddTwinAdaptersOnAHub,
            "ttyUSB1",
            Twin("1-4.2:1.0"),
            std::nullopt,
            {"usb-1a86_USB_Serial-if00-port0"},
            {"pci-0000:00:14.0-usb-0:4.2:1.0-port0", "pci-0000:00:14.0-usbv2-0:4.2:1.0-port0"}},
        TBenchPort{"QuadFirstInterface",
                   AddQuadAdapter,
                   "ttyUSB0",
                   Quad(0),
                   std::nullopt,
                   {"usb-FTDI_Quad_RS232-HS_FT4232H1-if00-port0"},
                   {"pci-0000:00:14.0-usb-0:3:1.0-port0", "pci-0000:00:14.0-usbv2-0:3:1.0-port0"}},
        TBenchPort{"QuadLastInterface",
                   AddQuadAdapter,
                   "ttyUSB3",
                   Quad(3),
                   std::nullopt,
                   {"usb-FTDI_Quad_RS232-HS_FT4232H1-if03-port0"},
                   {"pci-0000:00:14.0-usb-0:3:1.3-port0", "pci-0000:00:14.0-usbv2-0:3:1.3-port0"}},
        TBenchPort{"OnBoardUart",
                   AddUartAndAdapter,
                   "ttyS0",
                   std::nullopt,
                   TUartIdentity{"serial", "16550A"},
                   {},
                   {}},
        // Not listed, but still a UART of its driver; type 0 has no name.
        TBenchPort{"PlaceholderUart",
                   AddUartAndAdapter,
                   "ttyS1",
                   std::nullopt,
                   TUartIdentity{"serial8250", std::nullopt},
                   {},
                   {}},
        TBenchPort{"AdapterBesideTheUart",
                   AddUartAndAdapter,
                   "ttyUSB0",
                   kFt232,
                   std::nullopt,
                   {"usb-FTDI_FT232R_USB_UART_A601ABCD-if00-port0"},
                   {"pci-0000:00:14.0-usb-0:2:1.0-port0", "pci-0000:00:14.0-usbv2-0:2:1.0-port0"}},
        // A CDC-ACM tty sits right on its interface.
        TBenchPort{"CdcAcmDevice",
                   [](FakeSysfs& t) { t.AddCdcAcm("ttyACM0", 5, "Arduino", "Uno", "8573531"); },
                   "ttyACM0",
                   TUsbIdentity{"0403", "6001", "8573531", "Arduino", "Uno", 0, "1-5:1.0"},
                   std::nullopt,
                   {},
                   {}}),
    [](const ::testing::TestParamInfo<TBenchPort>& info) { return info.param.what; });

// The lookup takes a bare name, not a path. Anything else gives the empty identity, without even
// the tty's name in it.
TEST(PortIdentity, ANameThatNamesNoTtyOfSysfsHasNoIdentity) {
    FakeSysfs tree;
    AddUartAndAdapter(tree);
    tree.AddVirtualTty("tty0");
    fs::create_directories(tree.Sys() / "class" / "ttyUSB0");
    // Simply joined to the class folder, "../tty/ttyUSB0" and "ttyUSB0/" would reach the real
    // adapter, so the name itself has to be refused. "ttyUSB9" is well formed but has no entry.
    for (const char* name : {"", ".", "..", "../tty/ttyUSB0", "ttyUSB0/", "ttyUSB9"})
        EXPECT_EQ(TtyIdentity(name, tree.Roots()), TPortIdentity{}) << '"' << name << '"';
    // A virtual console is a tty, but of no device.
    TPortIdentity console;
    // The name alone is expected; the USB, UART and virtual parts and both link lists stay empty.
    console.tty = "tty0";
    EXPECT_EQ(TtyIdentity("tty0", tree.Roots()), console);
}

// A path as the opening finds it (by-id, by-path, /dev/NAME, a virtual port's link), against
// what the tty itself is known by.
struct TDevicePath {
    const char* what;
    // The tree is const, yet the function may write to the disk: the object only supplies the
    // paths.
    std::function<fs::path(const FakeSysfs&)> path;  // plants what it needs
    const char* tty;                                 // nullptr: an empty identity
};

void PrintTo(const TDevicePath& path, std::ostream* out) {
    *out << path.what;
}

class DevicePath : public ::testing::TestWithParam<TDevicePath> {};

// Compares two ways in, by path and by name, so the table needs no identities written out; what
// the name itself gives is pinned by the recorded benches.
TEST_P(DevicePath, IsKnownByTheTtyItsLinksLeadToInDev) {
    FakeSysfs tree;
    AddUartAndAdapter(tree);
    // Must run before the lookup, as it may create the links that the path goes through.
    const fs::path path = GetParam().path(tree);
    const TPortIdentity expected =
        GetParam().tty ? TtyIdentity(GetParam().tty, tree.Roots()) : TPortIdentity{};
    // The empty last argument names no folder of virtual ports, so a link counts only by where it
    // ends.
    EXPECT_EQ(DeviceIdentity(path, tree.Roots(), {}), expected) << path;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DevicePath,
    ::testing::Values(
        TDevicePath{"ById",
                    [](const FakeSysfs& t) {
                        return t.Dev() /
                               "serial/by-id/usb-FTDI_FT232R_USB_UART_A601ABCD-if00-port0";
                    },
                    "ttyUSB0"},
        TDevicePath{"ByPath",
                    [](const FakeSysfs& t) {
                        return t.Dev() / "serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0";
                    },
                    "ttyUSB0"},
        TDevicePath{"DevName", [](const FakeSysfs& t) { return t.Dev() / "ttyS0"; }, "ttyS0"},
        TDevicePath{"LinkToALinkInDev",
                    [](const FakeSysfs& t) {
                        // Two steps of different kinds: bench-port leads by an absolute path to
                        // dev/modem, and that by a relative one to ttyS0 beside it. Starting
                        // outside dev does no harm as long as the end lies in it.
                        fs::create_symlink("ttyS0", t.Dev() / "modem");
                        fs::create_symlink(t.Dev() / "modem", t.Root() / "bench-port");
                        return t.Root() / "bench-port";
                    },
                    "ttyS0"},
        TDevicePath{"SpelledWithDots",
                    [](const FakeSysfs& t) { return t.Dev() / "serial" / ".." / "ttyUSB0"; },
                    "ttyUSB0"},
        TDevicePath{"BelowDev",
                    [](const FakeSysfs& t) {
                        // The last name is that of a real tty, but its folder is dev/pts and not
                        // dev itself, so the name alone must not decide.
                        fs::create_directories(t.Dev() / "pts");
                        return t.Dev() / "pts" / "ttyUSB0";
                    },
                    nullptr},
        TDevicePath{"OutsideDev",
                    [](const FakeSysfs& t) {
                        // Leads to a ttyUSB0 next to dev, which does not exist either; again only
                        // the name fits.
                        fs::create_symlink(t.Root() / "ttyUSB0", t.Root() / "port");
                        return t.Root() / "port";
                    },
                    nullptr},
        TDevicePath{"LinkLoop",
                    [](const FakeSysfs& t) {
                        // A relative target is resolved from the link's own folder, so this link
                        // names itself. The lookup has to end with an empty identity, neither
                        // throwing nor going round for ever.
                        fs::create_symlink("loop", t.Dev() / "loop");
                        return t.Dev() / "loop";
                    },
                    nullptr},
        TDevicePath{"MissingFolder",
                    [](const FakeSysfs& t) { return t.Dev() / "no-such" / "ttyUSB0"; }, nullptr}),
    [](const ::testing::TestParamInfo<TDevicePath>& info) { return info.param.what; });

TEST(PortIdentity, AVirtualPortIsKnownByItsLinkAndWhereItLeads) {
    FakeSysfs tree;
    AddUartAndAdapter(tree);
    const fs::path folder = tree.Root() / "ports";
    fs::create_directories(folder);
    // The target lies outside the tree and need not exist: the identity is to hold the link's
    // text, not what is found behind it.
    fs::create_symlink("/dev/pts/3", folder / "ortavo-sim-7");
    // A name of the folder's that is no link, and a link to a UART, are no virtual ports.
    WriteAttribute(folder / "stray", "");
    // Lies beside the folder of virtual ports, not in it, so it is followed to the UART as usual.
    fs::create_symlink(tree.Dev() / "ttyS0", tree.Root() / "ttyS0");

    const TPortIdentity identity = DeviceIdentity(folder / "ortavo-sim-7", tree.Roots(), {folder});
    // Stops here if the part is missing, since the next lines dereference it.
    ASSERT_TRUE(identity.virtualPort.has_value());
    EXPECT_EQ(*identity.virtualPort,
              (TVirtualPortIdentity{(folder / "ortavo-sim-7").string(), "/dev/pts/3"}));
    // Takes over the virtual part just checked, so the comparison shows that everything else is
    // empty, the tty's name included.
    TPortIdentity onlyVirtual;
    onlyVirtual.virtualPort = identity.virtualPort;
    EXPECT_EQ(identity, onlyVirtual);
    // Being in the folder is not enough; a plain file there gives nothing.
    EXPECT_EQ(DeviceIdentity(folder / "stray", tree.Roots(), {folder}), TPortIdentity{});
    EXPECT_EQ(DeviceIdentity(tree.Root() / "ttyS0", tree.Roots(), {folder}).tty, "ttyS0");
}

// The FT232R's folders, which the hostile cases plant into.
fs::path TtyFolder(const FakeSysfs& tree) {
    // The class entry is itself a link, so removing this path takes away the link and leaves the
    // real folder.
    return tree.Sys() / "class" / "tty" / "ttyUSB0";
}
// Follows the device link to the adapter's port folder and goes one up: from 1-2/1-2:1.0/ttyUSB0
// to 1-2/1-2:1.0. It throws once that link is gone, so a case that needs the folder must ask
// before removing the link.
fs::path Interface(const FakeSysfs& tree) {
    return fs::canonical(TtyFolder(tree) / "device").parent_path();
}
// One above the interface, 1-2 in the example, where the serial number, manufacturer and product
// are kept.
fs::path UsbDevice(const FakeSysfs& tree) {
    return Interface(tree).parent_path();
}

// Removes the entry first, so that a link standing there would be replaced and not written
// through. An entry that is missing is no error.
void Replace(const fs::path& at, const std::string& value) {
    fs::remove(at);
    WriteAttribute(at, value);
}

// A folder outside sysfs that looks like a USB device with its own words.
fs::path PlantOutside(const FakeSysfs& tree) {
    // Below the temporary root but beside sys, so a link to it leaves the tree that may be read.
    // Should the lookup follow such a link, the word "planted" would show up in the identity.
    const fs::path outside = tree.Root() / "outside";
    fs::create_directories(outside);
    for (const char* name : {"idVendor", "idProduct", "serial", "dev"})
        WriteAttribute(outside / name, "planted");
    return outside;
}

struct THostileTree {
    const char* what;
    // Returns nothing, as an ASSERT inside a lambda requires; a failing one leaves the lambda
    // only, and the test goes on.
    std::function<void(const FakeSysfs&)> plant;
    std::function<void(TPortIdentity&)> expect;  // from the untouched tree's identity
};

void PrintTo(const THostileTree& tree, std::ostream* out) {
    *out << tree.what;
}

class HostileTree : public ::testing::TestWithParam<THostileTree> {};

// Each case changes one thing of the FT232R's; the identity shows only what the tree may
// tell, and never something of the host's beyond it.
TEST_P(HostileTree, TellsOnlyWhatTheTreeMayTell) {
    FakeSysfs tree;
    AddUartAndAdapter(tree);
    // Taken before the planting, so that it describes the untouched adapter. Each case then edits
    // this copy, and whatever it does not touch must come out unchanged.
    TPortIdentity expected = TtyIdentity("ttyUSB0", tree.Roots());
    // Most of the edits below reach into the USB part without asking whether it is there.
    ASSERT_TRUE(expected.usb.has_value());
    GetParam().plant(tree);
    GetParam().expect(expected);
    EXPECT_EQ(TtyIdentity("ttyUSB0", tree.Roots()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileTree,
    ::testing::Values(
        THostileTree{"SerialLinkedToAFileOfTheHost",
                     [](const FakeSysfs& t) {
                         // A readable file with a text of its own: were the link followed, that
                         // text would turn up as the serial number. Expected is no serial number,
                         // with the rest of the USB part kept.
                         WriteAttribute(t.Root() / "secret", "hunter2");
                         fs::remove(UsbDevice(t) / "serial");
                         fs::create_symlink(t.Root() / "secret", UsbDevice(t) / "serial");
                     },
                     [](TPortIdentity& e) { e.usb->serial.reset(); }},
        THostileTree{"DeviceLinkLeadsOutOfSysfs",
                     [](const FakeSysfs& t) {
                         // Only the USB part is lost. The tty's name and its by-id and by-path
                         // links do not hang on the device link, so they stay.
                         fs::remove(TtyFolder(t) / "device");
                         fs::create_symlink(PlantOutside(t), TtyFolder(t) / "device");
                     },
                     [](TPortIdentity& e) { e.usb.reset(); }},
        THostileTree{"TtyEntryLeadsOutOfSysfs",
                     [](const FakeSysfs& t) {
                         // Here the entry itself leads away, so nothing is left to tell, not even
                         // the name; compare the case above, where just the device link does.
                         fs::remove(TtyFolder(t));
                         fs::create_symlink(PlantOutside(t), TtyFolder(t));
                     },
                     [](TPortIdentity& e) { e = {}; }},
        THostileTree{"SerialAsAFifo",
                     [](const FakeSysfs& t) {
                         fs::remove(UsbDevice(t) / "serial");
                         // Opening a FIFO for reading normally blocks until a writer comes, and
                         // none does: a lookup that simply opened it would hang the test instead
                         // of failing it.
                         ASSERT_EQ(::mkfifo((UsbDevice(t) / "serial").c_str(), 0600), 0);
                     },
                     [](TPortIdentity& e) { e.usb->serial.reset(); }},
        // Longer than any USB string: cut before the character that would not fit whole.
        THostileTree{"OverlongSerial",
                     [](const FakeSysfs& t) {
                         // One byte and then 500 characters of three bytes each in UTF-8, 1501
                         // bytes in all. The single byte in front shifts the others, so that a
                         // limit divisible by three falls inside a character.
                         std::string serial = "a";
                         for (int i = 0; i < 500; ++i)
                             serial += "\u20ac";
                         Replace(UsbDevice(t) / "serial", serial);
                     },
                     [](TPortIdentity& e) {
                         // 1 + 125 * 3 = 376 bytes are to be left. One more character would make
                         // 379, so the case holds for a limit of 376 to 378 bytes and fails if
                         // half a character is kept.
                         std::string serial = "a";
                         for (int i = 0; i < 125; ++i)
                             serial += "\u20ac";
                         e.usb->serial = serial;
                     }},
        // The device's words as it said them: a report escapes them, a row filters them.
        THostileTree{"WordsWithControlsAndBlanks",
                     [](const FakeSysfs& t) {
                         // A terminal's clear-screen sequence, a right-to-left override, a tab and
                         // two blanks at the end. The hex escape ends at the bracket, which is no
                         // hex digit.
                         Replace(UsbDevice(t) / "manufacturer", "F\x1b[2JTDI \u202e\tx  ");
                         Replace(UsbDevice(t) / "product", "two\nlines");
                     },
                     [](TPortIdentity& e) {
                         // The same text again, trailing blanks included: the lookup neither trims
                         // nor filters what the device says.
                         e.usb->manufacturer = "F\x1b[2JTDI \u202e\tx  ";
                         // The line break within the text stays too, so reading just the first
                         // line would not do.
                         e.usb->product = "two\nlines";
                     }},
        THostileTree{"NoProductNoSerial",
                     [](const FakeSysfs& t) {
                         // Missing files are to give missing values, not empty texts, and must not
                         // cost the device its other words.
                         fs::remove(UsbDevice(t) / "product");
                         fs::remove(UsbDevice(t) / "serial");
                     },
                     [](TPortIdentity& e) {
                         e.usb->product.reset();
                         e.usb->serial.reset();
                     }},
        THostileTree{"InterfaceNumberNoHexNumber",
                     [](const FakeSysfs& t) { Replace(Interface(t) / "bInterfaceNumber", "0x1"); },
                     [](TPortIdentity& e) { e.usb->interfaceNumber.reset(); }},
        THostileTree{"InterfaceNumberMissing",
                     [](const FakeSysfs& t) { fs::remove(Interface(t) / "bInterfaceNumber"); },
                     [](TPortIdentity& e) { e.usb->interfaceNumber.reset(); }},
        THostileTree{"InterfaceNumberInHex",
                     [](const FakeSysfs& t) { Replace(Interface(t) / "bInterfaceNumber", "0a"); },
                     [](TPortIdentity& e) { e.usb->interfaceNumber = 10; }},
        // Only a link whose own text leads to dev/ttyUSB0 counts: one that merely ends in the
        // tty's name leads elsewhere, and a link's target is never looked at.
        THostileTree{"ByIdLinksThatOnlyEndInTheTtysName",
                     [](const FakeSysfs& t) {
                         const fs::path byId = t.Dev() / "serial" / "by-id";
                         // Three levels up from dev/serial/by-id is the root, so this one ends at
                         // elsewhere/ttyUSB0, outside dev.
                         fs::create_symlink("../../../elsewhere/ttyUSB0", byId / "a-elsewhere");
                         // Without any step up it stays in by-id and names a ttyUSB0 there.
                         fs::create_symlink("ttyUSB0", byId / "b-beside");
                         // Passes through the tty's name and steps back out of it, which leaves
                         // dev itself.
                         fs::create_symlink("../../ttyUSB0/..", byId / "c-dots");
                         // Begins with the tty's name but goes on, so comparing only the beginning
                         // would wrongly take it.
                         fs::create_symlink("../../ttyUSB01", byId / "d-longer");
                         // Followed to its end it would arrive at ttyUSB0, but its own text names
                         // another link, and that text decides.
                         fs::create_symlink(
                             "../../serial/by-id/usb-FTDI_FT232R_USB_UART_"
                             "A601ABCD-if00-port0",
                             byId / "e-chained");
                         // The name ends like the tty's, but this is a file and has no target to
                         // read.
                         WriteAttribute(byId / "f-file-ttyUSB0", "");
                         // The one planted link that counts: an absolute path may lead to the tty
                         // as well as a relative one.
                         fs::create_symlink(t.Dev() / "ttyUSB0", byId / "g-absolute");
                     },
                     [](TPortIdentity& e) {
                         // The folder is taken from the link already in the identity, as this
                         // function is not given the tree; at() throws if there is none.
                         const fs::path byId = fs::path(e.byId.at(0)).parent_path();
                         // Goes to the front, because "g-absolute" sorts ahead of the adapter's
                         // own name, which begins with "usb-".
                         e.byId.insert(e.byId.begin(), (byId / "g-absolute").string());
                     }}),
    [](const ::testing::TestParamInfo<THostileTree>& info) { return info.param.what; });

}  // namespace
}  // namespace test
}  // namespace ortavo
