// The setup dialog's port names: the registered ports' data, trimmed and sorted.

#include "tests/support/registry/FakeSysfs.h"
#include "tests/support/registry/MemoryRegistry.h"
#include "registry/PortNames.h"
#include "registry/posix/SysfsRegistryStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ortavo::test {
namespace {

using namespace std::string_literals;
using Names = std::vector<std::string>;

// Checks how the serial port names are read from a registry store, trimmed and sorted. The helper
// here puts the given values into an in-memory registry, hands SortedPortNames a store from it and
// expects no key to be left open, so a test that goes through it checks the key's release as well.
// The other tests call SortedPortNames directly, once with no key present and once with the Linux
// store over a fake sysfs tree.
Names Sorted(std::vector<TMemoryValue> values) {
    TMemoryRegistry memory;
    memory.SetSerialComm(std::move(values));
    const Names names = SortedPortNames(*memory.Source()());
    EXPECT_EQ(memory.KeysOpen(), 0);
    return names;
}

TEST(SortedPortNames, SortsIgnoringCaseWithDigitsAsCharactersAndKeepsDuplicates) {
    // "COM10" comes before "COM2" because '1' is less than '2' at the fourth character; the
    // numbers are not compared as numbers.
    EXPECT_EQ(Sorted({String("a", "COM2"), String("b", "COM10"), String("c", "COM1")}),
              (Names{"COM1", "COM10", "COM2"}));
    EXPECT_EQ(Sorted({String("a", "COM4"), String("b", "com3"), String("c", "COM3"),
                      String("d", "COM4")}),
              (Names{"com3", "COM3", "COM4", "COM4"}));
    // Without regard to case 'n' comes before 'o', so both CNC names precede "COM1"; a plain byte
    // order would put "cnca0" last.
    EXPECT_EQ(Sorted({String("a", "cnca0"), String("b", "COM1"), String("c", "CNCB0")}),
              (Names{"cnca0", "CNCB0", "COM1"}));
}

TEST(SortedPortNames, TrimsBlanksAndControlCharactersAtBothEnds) {
    // Only the ends are trimmed: the blank inside "COM 6" stays, and it sorts that name before
    // "COM5".
    EXPECT_EQ(Sorted({String("a", "  COM5\t\r\n"),
                      {"b", kRegSz, "\x01 COM 6\0\0\0"s},
                      {"c", kRegSz, "COM7"}}),
              (Names{"COM 6", "COM5", "COM7"}));
}

TEST(SortedPortNames, StopsAtTheFirstValueThatCannotBeReadKeepingTheOnesBefore) {
    const std::string longName(256, 'n');
    const std::string longData(257, 'd');
    // The flag makes fetching the data fail. "COM1" would sort first, so its absence shows that
    // reading ends there instead of skipping one value.
    EXPECT_EQ(Sorted({String("a", "COM9"), {"b", kRegSz, "COM8\0"s, true}, String("c", "COM1")}),
              (Names{"COM9"}));
    EXPECT_EQ(Sorted({String("a", "COM9"), String(longName, "COM8"), String("c", "COM1")}),
              (Names{"COM9"}));
    EXPECT_EQ(Sorted({String("a", "COM9"), {"b", kRegSz, longData}, String("c", "COM1")}),
              (Names{"COM9"}));
    EXPECT_EQ(Sorted({String(std::string(255, 'n'), std::string(255, 'd'))}),
              (Names{std::string(255, 'd')}));
}

TEST(SortedPortNames, NoKeyGivesNoNames) {
    TMemoryRegistry memory;
    EXPECT_EQ(SortedPortNames(*memory.Source()()), Names{});
}

TEST(SortedPortNames, TheHostsPortsByTheirDataAlone) {
    FakeSysfs tree;
    tree.AddUsbSerial("ttyUSB0", 2, "FTDI", "FT232R USB UART", "A601ABCD");
    tree.AddUart("ttyS0", 0, 4);
    tree.AddCdcAcm("ttyACM0", 3, "Arduino", "Uno", "1");
    TSysfsRegistryStore store(tree.Roots(), "");
    EXPECT_EQ(SortedPortNames(store), (Names{"ttyACM0", "ttyS0", "ttyUSB0"}));
}

}  // namespace
}  // namespace ortavo::test
