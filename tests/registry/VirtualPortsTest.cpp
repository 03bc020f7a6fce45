// The virtual ports folder: where it is, how it is made, which of its entries are ports and
// when it is not read at all.

#include "tests/support/registry/FakeSysfs.h"
#include "registry/Registry.h"
#include "registry/SerialCommKey.h"
#include "registry/posix/SysfsRegistryStore.h"
#include "tests/support/TempFolder.h"
#include "tests/support/registry/TestPty.h"
#include "registry/posix/VirtualPorts.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace ortavo::test {
namespace {

namespace fs = std::filesystem;

// The variable is changed for the whole process and put back at the end. The per-user path is
// built from the effective user id, so user 1000 gets /tmp/ortavo-check-1000/ports.
TEST(VirtualPortsFolder, LiesUnderTheRuntimeFolderOrElseInAFolderOfTheUserUnderTmp) {
    const char* const old = std::getenv("XDG_RUNTIME_DIR");
    // The value is copied because the pointer from getenv may stop being valid once setenv changes
    // the same variable.
    const std::optional<std::string> kept = old ? std::optional<std::string>(old) : std::nullopt;
    const fs::path underTmp = "/tmp/ortavo-check-" + std::to_string(geteuid()) + "/ports";

    setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    EXPECT_EQ(VirtualPortsFolder(), "/run/user/1000/ortavo-check/ports");
    // With the variable set, both places are returned, the runtime folder first. Without it the
    // list shrinks to the one under /tmp.
    EXPECT_EQ(VirtualPortsFolders(),
              (std::vector<fs::path>{"/run/user/1000/ortavo-check/ports", underTmp}));
    // An empty value counts as unset; otherwise the result would be a path built on an empty base.
    setenv("XDG_RUNTIME_DIR", "", 1);
    EXPECT_EQ(VirtualPortsFolder(), underTmp);
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(VirtualPortsFolder(), underTmp);
    EXPECT_EQ(VirtualPortsFolders(), std::vector<fs::path>{underTmp});

    // Nothing is needed when the variable was absent at the start, since unsetenv has just left it
    // so.
    if (kept)
        setenv("XDG_RUNTIME_DIR", kept->c_str(), 1);
}

class VirtualPorts : public testing::Test {
protected:
    // Two levels below the temporary folder, neither of which exists until MakeVirtualPortsFolder
    // makes them.
    fs::path Folder() const { return temp.Path() / "ortavo-check" / "ports"; }
    // Takes the place of /dev in name lookups. It exists only in the test that creates it; the
    // others that pass it show that a missing one hides no port.
    fs::path Dev() const { return temp.Path() / "dev"; }
    // The folder must have been made already, or create_symlink throws. The target is not checked,
    // so a link may lead nowhere.
    void Link(const std::string& name, const fs::path& target) {
        fs::create_symlink(target, Folder() / name);
    }

    TempFolder temp;
};

TEST_F(VirtualPorts, TheFolderIsMadePrivateAndAFolderOthersMayWriteIntoIsRefused) {
    MakeVirtualPortsFolder(Folder());
    EXPECT_EQ(ModeOf(Folder().parent_path()), 0700u);
    EXPECT_EQ(ModeOf(Folder()), 0700u);
    // Making the folder again is accepted as long as what exists is still private.
    EXPECT_NO_THROW(MakeVirtualPortsFolder(Folder()));

    // This turns 0700 into 0720, which the next call must refuse rather than repair.
    fs::permissions(Folder(), fs::perms::group_write, fs::perm_options::add);
    EXPECT_THROW(MakeVirtualPortsFolder(Folder()), std::runtime_error);
    // Only the last two levels are made: "x" and "ports" could be, but "missing" above them is not
    // there. system_error derives from runtime_error, so this expectation is the narrower of the
    // two.
    EXPECT_THROW(MakeVirtualPortsFolder(temp.Path() / "missing" / "x" / "ports"),
                 std::system_error);
}

TEST_F(VirtualPorts, ListsLinksToLivePseudoTerminalsOnly) {
    MakeVirtualPortsFolder(Folder());
    TestPty first;
    TestPty second;
    // The higher name is linked first, so the expected order below can't come from the order of
    // creation.
    Link("ortavo-sim-20", second.SlavePath());
    Link("ortavo-sim-10", first.SlavePath());
    {
        TestPty gone;
        // The suffix makes a path that nothing has, so the link dangles whether or not the
        // terminal is still open.
        Link("dangling", gone.SlavePath() + "-gone");
    }
    // The link is made before its file, which a symbolic link allows; by the time of the listing
    // it leads to a regular file.
    Link("to-a-file", temp.File("file"));
    WriteBytes(temp.File("file"), "x");
    // A character device that is not a terminal, so checking for a character device alone would
    // let it through.
    Link("to-null", "/dev/null");
    WriteBytes((Folder() / "plain-file").string(), "x");
    fs::create_directory(Folder() / "folder");

    const std::vector<TPortEntry> ports = ListVirtualPorts(Folder(), Dev());
    ASSERT_EQ(ports.size(), 2u);
    // The first entry has the plain name and the next one adds its link name in brackets, which
    // keeps the names distinct when they become value names of the registry key.
    EXPECT_EQ(ports[0].name, "virtual port");
    EXPECT_EQ(ports[0].port, "ortavo-sim-10");
    EXPECT_EQ(ports[1].name, "virtual port (ortavo-sim-20)");
    EXPECT_EQ(ports[1].port, "ortavo-sim-20");
}

// The opening looks a bare name up in /dev first, so a link that /dev has a namesake of
// (the console's ttyS0, say) is listed by its full path, which leads to the link alone.
TEST_F(VirtualPorts, ALinkNamedLikeADeviceIsListedByItsPath) {
    MakeVirtualPortsFolder(Folder());
    fs::create_directories(Dev());
    WriteBytes((Dev() / "ttyS0").string(), "");
    // This link's own target does not exist, yet its name is taken in the device folder. A check
    // that follows links would miss it and list the port by its bare name.
    fs::create_symlink("missing", Dev() / "dangling");
    TestPty first;
    TestPty second;
    TestPty third;
    Link("ttyS0", first.SlavePath());
    Link("dangling", second.SlavePath());
    Link("ortavo-sim-3", third.SlavePath());

    const std::vector<TPortEntry> ports = ListVirtualPorts(Folder(), Dev());
    std::vector<std::string> listed;
    for (const TPortEntry& entry : ports)
        listed.push_back(entry.port);
    // Sorting puts the full paths first, because '/' comes before 'o'.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{(Folder() / "dangling").string(),
                                                (Folder() / "ttyS0").string(), "ortavo-sim-3"}));
}

TEST_F(VirtualPorts, AFolderThatIsNotPrivateIsNotRead) {
    MakeVirtualPortsFolder(Folder());
    TestPty pty;
    Link("ortavo-sim-1", pty.SlavePath());
    // Shows that the link is listed while the folder is private, so the empty results below come
    // from the changed mode.
    ASSERT_EQ(ListVirtualPorts(Folder()).size(), 1u);

    // Both levels matter: whoever can write into the parent could swap the ports folder itself.
    for (const fs::path& folder : {Folder(), Folder().parent_path()}) {
        fs::permissions(folder, fs::perms::others_write, fs::perm_options::add);
        EXPECT_TRUE(ListVirtualPorts(Folder()).empty()) << folder;
        // Restored so that the second round tests the parent's mode alone.
        fs::permissions(folder, fs::perms::others_write, fs::perm_options::remove);
    }
    // A missing folder gives an empty list, not an exception.
    EXPECT_TRUE(ListVirtualPorts(temp.Path() / "missing" / "ports").empty());
}

TEST_F(VirtualPorts, AFolderThatIsALinkIsNotRead) {
    const fs::path real = temp.Path() / "real";
    // Both real folders are private and owned by this user, so the link in the path is the only
    // reason left to refuse.
    MakeVirtualPortsFolder(real / "ports");
    TestPty pty;
    fs::create_symlink(pty.SlavePath(), real / "ports" / "ortavo-sim-1");
    fs::create_symlink(real, temp.Path() / "ortavo-check");
    EXPECT_TRUE(ListVirtualPorts(Folder()).empty());
}

TEST_F(VirtualPorts, AFolderOfAnotherUserIsNotRead) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    MakeVirtualPortsFolder(Folder());
    TestPty pty;
    Link("ortavo-sim-1", pty.SlavePath());
    // The mode stays 0700 and only the owner changes, so the mode check alone would still accept
    // this folder.
    ASSERT_EQ(chown(Folder().c_str(), 65534, 65534), 0);
    EXPECT_TRUE(ListVirtualPorts(Folder()).empty());
}

// The opening follows a link only to such a terminal (the link tests), so none other is listed.
TEST_F(VirtualPorts, ALinkToAnotherUsersPseudoTerminalIsNotListed) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a terminal to another user";
    MakeVirtualPortsFolder(Folder());
    TestPty mine;
    TestPty theirs;
    // A group of -1 leaves the group as it is. Only the terminal changes hands; the folder and
    // both links still belong to this user.
    ASSERT_EQ(chown(theirs.SlavePath().c_str(), 65534, static_cast<gid_t>(-1)), 0);
    Link("ortavo-sim-1", mine.SlavePath());
    Link("ortavo-sim-2", theirs.SlavePath());
    const std::vector<TPortEntry> ports = ListVirtualPorts(Folder(), Dev());
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].port, "ortavo-sim-1");
}

TEST_F(VirtualPorts, FollowTheRealPortsInTheSerialPortsKey) {
    FakeSysfs tree;
    tree.AddUart("ttyS0", 0, 4);
    MakeVirtualPortsFolder(Folder());
    TestPty pty;
    Link("ortavo-sim-7", pty.SlavePath());

    // The store merges both sources into one key: the value's name is the entry's name and its
    // data is the port to open. Ports from sysfs come first, so names[0] must be the UART.
    TRegistry registry(std::make_unique<TSysfsRegistryStore>(tree.Roots(), Folder()));
    ASSERT_TRUE(registry.OpenKeyReadOnly(kSerialCommKey));
    const std::vector<std::string> names = registry.GetValueNames();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(registry.ReadString(names[0]), "ttyS0");
    EXPECT_EQ(names[1], "virtual port");
    EXPECT_EQ(registry.ReadString(names[1]), "ortavo-sim-7");
}

}  // namespace
}  // namespace ortavo::test
