// The two steps of the sysfs walks that the device rules and the port listing share.

#include "base/posix/SysfsPaths.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace ortavo::test {
namespace {

namespace fs = std::filesystem;

TEST(SysfsPaths, IsWithinComparesWholeElements) {
    const struct {
        const char* path;
        const char* folder;
        bool within;
    } cases[] = {
        {"/sys/devices/pci0000:00/0000:00:16.3/tty/ttyS4", "/sys/devices", true},
        {"/sys/devices", "/sys/devices", true},  // the walks up stop at the root themselves
        {"/sys/devices/virtual/tty/tty0", "/sys/devices/virtual", true},
        {"/sys/devices/platform/serial8250", "/sys/devices/virtual", false},
        {"/sys/devicesX/tty/ttyS0", "/sys/devices", false},  // a prefix of the text only
        {"/sys", "/sys/devices", false},                     // a walk up has left the folder
        {"/sys/bus/usb/devices/1-1", "/sys/devices", false},
        {"", "/sys/devices", false},  // what a failed canonical() leaves
        {"sys/devices/platform", "/sys/devices", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " in " + c.folder);
        EXPECT_EQ(IsWithin(c.path, c.folder), c.within);
    }
}

TEST(SysfsPaths, LinkTargetNameIsTheTargetsLastPartAndEmptyForAnythingButALink) {
    TempFolder folder;
    const fs::path root = folder.Path();
    fs::create_directories(root / "bus" / "usb");
    fs::create_directory_symlink("bus/usb", root / "to-usb");
    fs::create_symlink("/sys/bus/platform/drivers/serial8250", root / "absolute");
    fs::create_symlink("bus/usb-serial", root / "dangling");  // fake trees hold no targets
    WriteBytes((root / "file").string(), "usb\n");

    const struct {
        const char* link;
        const char* name;
    } cases[] = {
        {"to-usb", "usb"},
        {"absolute", "serial8250"},
        {"dangling", "usb-serial"},
        {"file", ""},
        {"bus", ""},
        {"missing", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(LinkTargetName(root / c.link), c.name);
    }
}

}  // namespace
}  // namespace ortavo::test
