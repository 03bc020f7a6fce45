// ortavo-query's line for a port that is refused before it is opened: the window's text, then
// the port, the device and why. A pseudo-terminal plays the console in fake /proc and /sys
// trees.

#include "base/posix/openrules/DeviceNumber.h"
#include "tests/support/registry/FakeSysfs.h"
#include "config/PortSettings.h"
#include "link/posix/PosixSerialSystem.h"
#include "tests/support/posix/PtyPair.h"
#include "tools/query/QueryLoop.h"
#include "tools/query/QuerySession.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace ortavo::query {
namespace {

TEST(QueryRefusal, TheConsoleIsNamedWithThePortAndThePortFailureExit) {
    TQueryLoop loop;
    test::FakeSysfs tree;
    test::PtyPair console;
    struct stat info {};
    ASSERT_EQ(stat(console.Path().c_str(), &info), 0);
    tree.AddUart("ttyS0", 0, 4);
    tree.Renumber("ttyS0", info.st_rdev);
    tree.WriteActiveConsoles("ttyS0");
    std::filesystem::create_symlink(console.Path(), tree.Dev() / "ttyS0");
    TPosixSerialSystem system(tree.Roots(), {});
    TPortSettings settings;
    settings.Port = "COM1";
    TQuerySession session(loop, settings, &system);

    for (const TQueryResult& result : {session.Battery({}), session.Firmware()}) {
        SCOPED_TRACE(result.Command);
        EXPECT_EQ(result.Exit, kExitPortFailed);
        EXPECT_EQ(result.Error, "Unable to open com port (Error: 16): port COM1: " +
                                    (tree.Dev() / "ttyS0").string() + " (device " +
                                    DeviceNumberText(info.st_rdev) + ") is the system console.");
        EXPECT_FALSE(result.Value.has_value());
    }
}

}  // namespace
}  // namespace ortavo::query
