#include "link/posix/PortName.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ortavo {
namespace {

TEST(PortName, MapsToDevicePaths) {
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"com2", "/dev/ttyS1"},
        {"Com10", "/dev/ttyS9"},
        {"COM0", "/dev/COM0"},  // no COM0: just a name
        {"COM", "/dev/COM"},
        {"COM1x", "/dev/COM1x"},
        {"COM99999999999", "/dev/COM99999999999"},  // no overflow into a small number
        {"ttyUSB0", "/dev/ttyUSB0"},
        {"ttyACM3", "/dev/ttyACM3"},
        {"/dev/pts/4", "/dev/pts/4"},
        {"/tmp/ortavo-link", "/tmp/ortavo-link"},
        {"", ""},
        // A device name stays in /dev itself.
        {"../tmp/x", ""},
        {"pts/ptmx", ""},
        {"pts/3", ""},
        {"ttyUSB0/", ""},
        {"..", "/dev/.."},  // no "/": left to the character-device check
    };
    for (const auto& c : cases)
        EXPECT_EQ(DevicePathOf(c.name), c.path) << c.name;
}

// A registered virtual port by its link's name: looked up after /dev, in the folders' order,
// so that a name /dev holds keeps meaning that device whatever a program registered.
TEST(PortName, ANameThatDevDoesNotHoldIsLookedUpInTheVirtualPortsFolders) {
    namespace fs = std::filesystem;
    test::TempFolder temp;
    const fs::path dev = temp.Path() / "dev";
    const fs::path first = temp.Path() / "run" / "ports";
    const fs::path second = temp.Path() / "tmp" / "ports";
    for (const fs::path& folder : {dev, first, second})
        fs::create_directories(folder);
    std::ofstream(dev / "ttyS0").put('x');
    fs::create_symlink("gone", dev / "dangling");
    for (const char* name : {"ttyS0", "dangling", "ortavo-sim-1", "ortavo-sim-2"})
        fs::create_symlink("/dev/pts/0", first / name);
    fs::create_symlink("/dev/pts/0", second / "ortavo-sim-2");
    fs::create_symlink("/dev/pts/0", second / "ortavo-sim-3");
    fs::create_symlink("missing", second / "ortavo-sim-4");  // a link to nothing is still there

    const struct {
        const char* name;
        fs::path path;
    } cases[] = {
        {"ttyS0", dev / "ttyS0"},
        {"dangling", dev / "dangling"},
        {"ortavo-sim-1", first / "ortavo-sim-1"},
        {"ortavo-sim-2", first / "ortavo-sim-2"},
        {"ortavo-sim-3", second / "ortavo-sim-3"},
        {"ortavo-sim-4", second / "ortavo-sim-4"},
        {"ortavo-sim-5", dev / "ortavo-sim-5"},  // nowhere: missing in /dev
        {"COM1", dev / "ttyS0"},
        {"ports/ortavo-sim-1", ""},
        {"..", dev / ".."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DevicePathOf(c.name, dev, {first, second}), c.path.string()) << c.name;
}

}  // namespace
}  // namespace ortavo
