#include "PortName.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace ortavo
