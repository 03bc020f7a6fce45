// "ortavo-query ports --json" on recorded benches: each port's line as the listing and the
// port's identity give it.

#include "tests/support/registry/BenchTrees.h"
#include "tests/support/registry/FakeSysfs.h"
#include "tools/query/PortList.h"
#include "registry/posix/SysfsRegistryStore.h"
#include "tests/support/registry/TestPty.h"
#include "registry/posix/VirtualPorts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace ortavo::query {
namespace {

namespace fs = std::filesystem;
using test::FakeSysfs;

// The lines of "ports --json" for the tree, with a virtual ports folder that the case may
// fill.
std::vector<std::string> JsonLines(const FakeSysfs& tree, const fs::path& folder) {
    // The listing and the identity get the same roots and folder, so a name is looked up in the
    // tree it was listed from.
    std::vector<std::string> lines;
    for (const TListedPort& port :
         ListPorts(std::make_unique<TSysfsRegistryStore>(tree.Roots(), folder)).Ports)
        lines.push_back(PortJsonLine(port, PortIdentityOf(port.Name, tree.Roots(), {folder})));
    return lines;
}

// The search goes on behind the inserted text, so a replacement that itself contains what is not
// expanded again. With /t/dev for @, "@/a, @/b" becomes "/t/dev/a, /t/dev/b". what must not be
// empty: an empty string is found at every position, and the loop would not end.
std::string Replaced(std::string text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// One bench and the lines it must give. what also ends the test's name, so it must be unique among
// the cases and hold only letters, digits or underscores.
struct TBenchLines {
    const char* what;
    std::function<void(FakeSysfs&)> bench;
    std::vector<std::string> lines;  // @ stands for the tree's dev folder
};

// googletest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's bytes.
void PrintTo(const TBenchLines& bench, std::ostream* out) {
    *out << bench.what;
}

class PortsJson : public ::testing::TestWithParam<TBenchLines> {};

TEST_P(PortsJson, EachPortHasItsIdentityAndNothingThatIsNotKnown) {
    FakeSysfs tree;
    GetParam().bench(tree);
    std::vector<std::string> expected;
    // The dev folder's path is known only once the tree exists, so the placeholder is filled in
    // here.
    for (const std::string& line : GetParam().lines)
        expected.push_back(Replaced(line, "@", tree.Dev().string()));
    // Whole vectors are compared, so a missing, extra or reordered port fails too.
    EXPECT_EQ(JsonLines(tree, ""), expected);
}

// The four ports of one adapter differ only in their number. For i = 2 the line has ttyUSB2, a
// description ending in "(ttyUSB2)", interface 2, bus path 1-3:1.2 and a by-id link ending in
// if02-port0. Port 0 has the plain description, without a name in brackets.
std::vector<std::string> QuadLines() {
    std::vector<std::string> lines;
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i);
        lines.push_back(
            "{\"name\": \"ttyUSB" + n + "\", \"description\": \"FTDI Quad RS232-HS FT4232H1" +
            (i == 0 ? "" : " (ttyUSB" + n + ")") +
            "\", \"kind\": \"usb\", \"vendor_id\": \"0403\", \"product_id\": \"6011\", "
            "\"serial\": \"FT4232H1\", \"manufacturer\": \"FTDI\", \"product\": \"Quad "
            "RS232-HS\", \"interface\": " +
            n + ", \"bus_path\": \"1-3:1." + n +
            "\", \"by_id\": [\"@/serial/by-id/usb-FTDI_Quad_RS232-HS_FT4232H1-if0" + n +
            "-port0\"], \"by_path\": [\"@/serial/by-path/pci-0000:00:14.0-usb-0:3:1." + n +
            "-port0\", \"@/serial/by-path/pci-0000:00:14.0-usbv2-0:3:1." + n + "-port0\"]}");
    }
    return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortsJson,
    ::testing::Values(
        // No maker, no serial number: no such members, and no by-id for the one udev named
        // first.
        TBenchLines{
            "TwinAdaptersOnAHub",
            test::AddTwinAdaptersOnAHub,
            {"{\"name\": \"ttyUSB0\", \"description\": \"USB Serial\", \"kind\": \"usb\", "
             "\"vendor_id\": \"1a86\", \"product_id\": \"7523\", \"product\": \"USB Serial\", "
             "\"interface\": 0, \"bus_path\": \"1-4.1:1.0\", \"by_path\": "
             "[\"@/serial/by-path/pci-0000:00:14.0-usb-0:4.1:1.0-port0\", "
             "\"@/serial/by-path/pci-0000:00:14.0-usbv2-0:4.1:1.0-port0\"]}",
             "{\"name\": \"ttyUSB1\", \"description\": \"USB Serial (ttyUSB1)\", \"kind\": "
             "\"usb\", \"vendor_id\": \"1a86\", \"product_id\": \"7523\", \"product\": \"USB "
             "Serial\", \"interface\": 0, \"bus_path\": \"1-4.2:1.0\", \"by_id\": "
             "[\"@/serial/by-id/usb-1a86_USB_Serial-if00-port0\"], \"by_path\": "
             "[\"@/serial/by-path/pci-0000:00:14.0-usb-0:4.2:1.0-port0\", "
             "\"@/serial/by-path/pci-0000:00:14.0-usbv2-0:4.2:1.0-port0\"]}"}},
        TBenchLines{"QuadAdapter", test::AddQuadAdapter, QuadLines()},
        TBenchLines{
            "UartAndAdapter",
            test::AddUartAndAdapter,
            {"{\"name\": \"ttyS0\", \"description\": \"serial 16550A\", \"kind\": \"uart\", "
             "\"driver\": \"serial\", \"type\": \"16550A\"}",
             "{\"name\": \"ttyUSB0\", \"description\": \"FTDI FT232R USB UART A601ABCD\", "
             "\"kind\": \"usb\", \"vendor_id\": \"0403\", \"product_id\": \"6001\", \"serial\": "
             "\"A601ABCD\", \"manufacturer\": \"FTDI\", \"product\": \"FT232R USB UART\", "
             "\"interface\": 0, \"bus_path\": \"1-2:1.0\", \"by_id\": "
             "[\"@/serial/by-id/usb-FTDI_FT232R_USB_UART_A601ABCD-if00-port0\"], \"by_path\": "
             "[\"@/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0\", "
             "\"@/serial/by-path/pci-0000:00:14.0-usbv2-0:2:1.0-port0\"]}"}},
        // The description filters the device's words for a terminal; its members keep them
        // exact, in JSON's escapes.
        TBenchLines{"WordsWithControls",
                    [](FakeSysfs& t) {
                        t.AddUsbAdapter(
                            {"1-1", "0403", "6001", "Q\"\\\x1b[2J", "X\u202eY", "\x7f", "f"},
                            {"ttyUSB0"});
                    },
                    {"{\"name\": \"ttyUSB0\", \"description\": \"Q\\\"\\\\?[2J X?Y ?\", \"kind\": "
                     "\"usb\", \"vendor_id\": \"0403\", \"product_id\": \"6001\", \"serial\": "
                     "\"\\u007f\", \"manufacturer\": \"Q\\\"\\\\\\u001b[2J\", \"product\": "
                     "\"X\u202eY\", \"interface\": 0, \"bus_path\": \"1-1:1.0\"}"}}),
    [](const ::testing::TestParamInfo<TBenchLines>& info) { return info.param.what; });

TEST(PortsJson, AVirtualPortHasItsLinkAndWhereItLeads) {
    FakeSysfs tree;
    test::AddUartAndAdapter(tree);
    const fs::path folder = tree.Root() / "runtime" / "ports";
    MakeVirtualPortsFolder(folder);
    // The terminal must stay open until the lines are made, since the link leads to its slave
    // side.
    test::TestPty pty;
    fs::create_symlink(pty.SlavePath(), folder / "ortavo-sim-7");

    const std::vector<std::string> lines = JsonLines(tree, folder);
    // The bench gives ttyS0 and ttyUSB0, and the virtual port comes after them. A shorter list
    // stops the test here, before lines[2] is read out of range.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2],
              "{\"name\": \"ortavo-sim-7\", \"description\": \"virtual port\", "
              "\"kind\": \"virtual\", \"link\": \"" +
                  (folder / "ortavo-sim-7").string() + "\", \"target\": \"" + pty.SlavePath() +
                  "\"}");
}

// The opening's names: the rack and --port name devices by these.
TEST(PortIdentityOf, FollowsTheOpeningsRuleForNames) {
    FakeSysfs tree;
    test::AddUartAndAdapter(tree);
    const TPortIdentity adapter = PortIdentityOf("ttyUSB0", tree.Roots(), {});
    // Makes sure the reference is a real USB identity before other names are compared with it.
    ASSERT_TRUE(adapter.usb.has_value());
    EXPECT_EQ(PortIdentityOf(adapter.byId.at(0), tree.Roots(), {}), adapter);
    EXPECT_EQ(PortIdentityOf(adapter.byPath.at(1), tree.Roots(), {}), adapter);
    // COM names count from 1 and ttyS names from 0, and letter case does not matter. COM2 gives
    // ttyS1 although this bench lists no such port.
    EXPECT_EQ(PortIdentityOf("COM1", tree.Roots(), {}).tty, "ttyS0");
    EXPECT_EQ(PortIdentityOf("com2", tree.Roots(), {}).tty, "ttyS1");
    // An empty name, a folder, a path with .. in it and a device the bench lacks each give the
    // empty identity.
    for (const char* name : {"", "serial/by-id", "../dev/ttyUSB0", "ttyUSB7"})
        EXPECT_EQ(PortIdentityOf(name, tree.Roots(), {}), TPortIdentity{}) << '"' << name << '"';
}

}  // namespace
}  // namespace ortavo::query
