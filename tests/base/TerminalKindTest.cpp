// Which devices the serial port may open, told from fake /proc and /sys trees by the device
// number alone: nothing here opens a device, and a pseudo-terminal plays the console.

#include "base/posix/openrules/DeviceNumber.h"
#include "tests/support/registry/FakeSysfs.h"
#include "base/posix/openrules/KernelConsoles.h"
#include "base/posix/SystemFile.h"
#include "base/posix/openrules/TerminalKind.h"
#include "tests/support/registry/TestPty.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <optional>
#include <ostream>
#include <string>

namespace ortavo {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the enum's own
// namespace, outside the test namespaces. A failed comparison then names the kinds in words.
void PrintTo(TTerminalKind kind, std::ostream* out) {
    *out << TerminalKindText(kind);
}

namespace test {
namespace {

// Takes st_rdev, the number of the device the node stands for; st_dev would be that of the
// filesystem holding the node. A failed stat throws, so no test goes on with a zero number.
dev_t NumberOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        throw std::runtime_error("cannot stat " + path);
    return info.st_rdev;
}

// A host with one of each: its first UART is the console, as on the machines this runs on.
class TerminalKinds : public testing::Test {
protected:
    TerminalKinds() {
        tree.AddUart("ttyS0", 0, 4);
        tree.AddUart("ttyS1", 1, 4);
        tree.AddUsbSerial("ttyUSB0", 2, "FTDI", "FT232R USB UART", "A601ABCD");
        tree.AddCdcAcm("ttyACM0", 3, "Arduino", "Uno", "1");
        for (const char* name : {"console", "tty", "tty0", "tty1", "tty63", "ptmx", "ttyprintk"})
            tree.AddVirtualTty(name);
        // This terminal and the next are expected to be OtherTerminal: being listed as a tty is
        // not enough to be a serial line.
        tree.AddDriverlessTty("ttyX0");
        tree.AddOtherTty("ttyRPMSG0", "rpmsg", "rpmsg_tty");
        // A device the tree knows but that is no terminal gives NoTerminal, while a number absent
        // from the tree gives UnknownDevice.
        tree.AddMemoryDevice("null", makedev(1, 3));
        // Without this entry 4:64 would be an ordinary SerialLine, as the FIFO test below shows.
        tree.WriteConsoles({{"ttyS0", makedev(4, 64)}});
    }

    TTerminalKind KindOf(dev_t number) const { return TerminalKindOf(number, tree.Roots()); }

    FakeSysfs tree;
};

TEST_F(TerminalKinds, OnlySerialLinesAndPseudoTerminalsMayBeOpened) {
    TestPty pty;
    // Only the number is passed to the code under test; the device text merely labels a failure.
    // Major 4 is split by minor: 0 to 63 are virtual consoles, and the UARTs start at 64.
    const struct {
        const char* device;
        dev_t number;
        TTerminalKind kind;
    } cases[] = {
        {"ttyS1", makedev(4, 65), TTerminalKind::SerialLine},
        {"ttyUSB0", makedev(188, 0), TTerminalKind::SerialLine},
        {"ttyACM0", makedev(166, 0), TTerminalKind::SerialLine},
        {"a pseudo-terminal", NumberOf(pty.SlavePath()), TTerminalKind::PseudoTerminal},
        {"ttyS0", makedev(4, 64), TTerminalKind::SystemConsole},
        {"console", makedev(5, 1), TTerminalKind::SystemConsole},
        {"tty", makedev(5, 0), TTerminalKind::ControllingTerminal},
        {"ptmx", makedev(5, 2), TTerminalKind::PseudoTerminalMaster},
        {"tty0", makedev(4, 0), TTerminalKind::VirtualConsole},
        {"tty1", makedev(4, 1), TTerminalKind::VirtualConsole},
        {"tty63", makedev(4, 63), TTerminalKind::VirtualConsole},
        {"ttyprintk", makedev(5, 3), TTerminalKind::OtherTerminal},
        {"ttyX0, no driver", makedev(240, 0), TTerminalKind::OtherTerminal},
        {"ttyRPMSG0", makedev(241, 0), TTerminalKind::OtherTerminal},
        {"null", makedev(1, 3), TTerminalKind::NoTerminal},
        {"a number sysfs does not know", makedev(250, 7), TTerminalKind::UnknownDevice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        const TTerminalKind kind = KindOf(c.number);
        EXPECT_EQ(kind, c.kind);
        // The expectation comes from the table's kind, not the computed one, so a wrong kind
        // cannot vouch for itself.
        EXPECT_EQ(MayOpen(kind),
                  c.kind == TTerminalKind::SerialLine || c.kind == TTerminalKind::PseudoTerminal);
    }
}

// The virtual consoles and the terminals of major 5 keep their numbers on every host, so a
// host whose sysfs cannot be read still refuses them.
TEST_F(TerminalKinds, TheFixedNumbersNeedNoTree) {
    const TSystemRoots nothing{tree.Root() / "no-proc", tree.Root() / "no-sys", tree.Dev()};
    EXPECT_EQ(TerminalKindOf(makedev(4, 7), nothing), TTerminalKind::VirtualConsole);
    EXPECT_EQ(TerminalKindOf(makedev(5, 0), nothing), TTerminalKind::ControllingTerminal);
    EXPECT_EQ(TerminalKindOf(makedev(5, 1), nothing), TTerminalKind::SystemConsole);
    EXPECT_EQ(TerminalKindOf(makedev(5, 2), nothing), TTerminalKind::PseudoTerminalMaster);
    // One past the last virtual console, 4:63. Telling a UART takes sysfs, so without it the
    // answer is UnknownDevice and not a guess at SerialLine.
    EXPECT_EQ(TerminalKindOf(makedev(4, 64), nothing), TTerminalKind::UnknownDevice);
}

// Either table makes a console, whatever kind of terminal it is otherwise.
TEST_F(TerminalKinds, AnyTerminalThatEitherTableNamesIsTheConsole) {
    TestPty pty;
    const dev_t ptyNumber = NumberOf(pty.SlavePath());
    const struct {
        const char* how;
        void (*make)(FakeSysfs&, dev_t);
        dev_t number;
    } cases[] = {
        {"a pseudo-terminal in proc/consoles",
         [](FakeSysfs& t, dev_t n) {
             // The name says ttyS0 but the number is the pseudo-terminal's, so the match has to go
             // by number.
             t.WriteConsoles({{"ttyS0", n}});
         },
         ptyNumber},
        {"a pseudo-terminal as the active console's tty",
         [](FakeSysfs& t, dev_t n) {
             // The active list holds names without numbers. The other table is emptied so that it
             // cannot answer, and ttyS0 is given the pseudo-terminal's number so that the name
             // leads to it.
             t.WriteConsoles({});
             t.Renumber("ttyS0", n);
             t.WriteActiveConsoles("ttyS0");
         },
         ptyNumber},
        {"a USB adapter, the second active console",
         [](FakeSysfs& t, dev_t) {
             t.WriteConsoles({});
             // The adapter comes second and a newline follows it, so a reader that stopped at the
             // first name or kept the line end would miss it.
             t.WriteActiveConsoles("tty0 ttyUSB0\n");
         },
         makedev(188, 0)},
        {"a UART among several in proc/consoles",
         [](FakeSysfs& t, dev_t) {
             t.WriteConsoles({{"tty0", makedev(4, 0)}, {"ttyS1", makedev(4, 65)}});
         },
         makedev(4, 65)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // Each case edits its tree, so it gets a new one; otherwise a table or number left by one
        // case could decide the next.
        FakeSysfs host;
        host.AddUart("ttyS0", 0, 4);
        host.AddUart("ttyS1", 1, 4);
        host.AddUsbSerial("ttyUSB0", 2, "FTDI", "FT232R USB UART", "A601ABCD");
        c.make(host, c.number);
        EXPECT_TRUE(TKernelConsoles::Read(host.Roots()).Contains(c.number));
        EXPECT_EQ(TerminalKindOf(c.number, host.Roots()), TTerminalKind::SystemConsole);
    }
}

TEST_F(TerminalKinds, AConsoleTableThatIsNoRegularFileIsNotReadAndNamesNone) {
    const std::filesystem::path table = tree.Proc() / "consoles";
    // The fixture has already written a regular file here, and mkfifo fails on a path that exists.
    std::filesystem::remove(table);
    ASSERT_EQ(mkfifo(table.c_str(), 0600), 0);
    EXPECT_EQ(ReadSystemFile(table), std::nullopt);  // it would block, if opened for reading
    // The same number is SystemConsole while the table can be read; with no console named, it
    // falls back to what the UART is otherwise.
    EXPECT_EQ(KindOf(makedev(4, 64)), TTerminalKind::SerialLine);
    EXPECT_EQ(ReadSystemFile(tree.Proc()), std::nullopt);
    EXPECT_EQ(ReadSystemFile(tree.Proc() / "missing"), std::nullopt);
}

TEST(DeviceNumber, ReadsTheKernelsTextAndNothingElse) {
    EXPECT_EQ(ParseDeviceNumber("4:64"), makedev(4, 64));
    // The minor is 2^20 - 1, the largest that fits the kernel's 20 bits. One trailing newline is
    // accepted, as sysfs ends its text with one.
    EXPECT_EQ(ParseDeviceNumber("136:1048575\n"), makedev(136, 1048575));
    // Blanks and signs, which strtoul would let through, are refused. So is a major too large for
    // 32 bits, which could otherwise wrap round to another device's number.
    for (const char* text : {"", "4", "4:", ":64", " 4:64", "4:64 ", "4:64:1", "-4:64", "4:+64",
                             "x:1", "99999999999:1"})
        EXPECT_EQ(ParseDeviceNumber(text), std::nullopt) << text;
    EXPECT_EQ(DeviceNumberText(makedev(188, 3)), "188:3");
}

}  // namespace
}  // namespace test
}  // namespace ortavo
