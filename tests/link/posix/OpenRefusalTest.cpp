// What the port refuses to open before it opens anything: a console, and a virtual port that
// someone else may have planted. Fake /proc, /sys and /dev trees make a pseudo-terminal play
// the console, so nothing here can reach a real one.

#include "link/ComPort.h"
#include "base/posix/openrules/DeviceNumber.h"
#include "link/EPortRefused.h"
#include "tests/support/registry/FakeSysfs.h"
#include "link/HandOver.h"
#include "tests/link/posix/OpenWatch.h"
#include "tests/support/port/PortFailures.h"
#include "link/posix/PosixSerialSystem.h"
#include "tests/support/posix/PtyPair.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ortavo::test {
namespace {

namespace fs = std::filesystem;

dev_t NumberOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        throw std::runtime_error("cannot stat " + path);
    return info.st_rdev;
}

// The reason a refused opening gives, or "" when it was no refusal.
std::string RefusalOf(TComPort& port) {
    try {
        port.Open();
    } catch (const EPortRefused& refused) {
        return refused.Reason();
    } catch (const EComPort&) {
    }
    return "";
}

// A host whose console is the pseudo-terminal console, and whose ttyS0 (COM1) is that
// terminal too: its /dev/ttyS0 leads to it.
class ConsoleOnPty : public testing::Test {
protected:
    ConsoleOnPty() {
        tree.AddUart("ttyS0", 0, 4);
        tree.AddUart("ttyS1", 1, 4);
        fs::create_symlink(console.Path(), tree.Dev() / "ttyS0");
    }

    std::string ConsoleNumber() const { return DeviceNumberText(NumberOf(console.Path())); }

    FakeSysfs tree;
    PtyPair console;
    THandOver handOver;
    TPosixSerialSystem system{tree.Roots(), {}};
};

TEST_F(ConsoleOnPty, EveryNameOfTheConsoleIsRefusedAsBusyWithoutOpeningIt) {
    const struct {
        const char* how;
        std::function<void()> make;
    } consoles[] = {
        {"listed in proc/consoles",
         [&] {
             tree.WriteConsoles({{"ttyS0", NumberOf(console.Path())}});
         }},
        {"named in console/active",
         [&] {
             tree.WriteConsoles({});
             tree.Renumber("ttyS0", NumberOf(console.Path()));
             tree.WriteActiveConsoles("tty0 ttyS0");
         }},
    };
    for (const auto& made : consoles) {
        made.make();
        for (const std::string& name : {console.Path(), std::string("COM1"), std::string("com01"),
                                        std::string("COM000001"), std::string("ttyS0")}) {
            SCOPED_TRACE(std::string(made.how) + ", " + name);
            const OpenWatch watch(console.Path());
            TComPort port(handOver, &system);
            port.SetPort(name);
            ExpectOpenFailure(port, EBUSY);
            EXPECT_FALSE(watch.Opened());
        }
    }
}

TEST_F(ConsoleOnPty, TheRefusalNamesThePortTheDeviceAndWhatItIs) {
    tree.WriteConsoles({{"ttyS0", NumberOf(console.Path())}});
    TComPort port(handOver, &system);
    port.SetPort("COM1");
    EXPECT_EQ(RefusalOf(port), "port COM1: " + (tree.Dev() / "ttyS0").string() + " (device " +
                                   ConsoleNumber() + ") is the system console");
}

// Points link at target in one step, as another process may at any moment.
void Retarget(const fs::path& link, const std::string& target) {
    const fs::path next = link.string() + ".next";
    fs::create_symlink(target, next);
    fs::rename(next, link);
}

bool SameLine(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag;
}

// What was checked is what is opened: a name that leads elsewhere by the time of the opening
// (here right after the checks) still opens the terminal that passed them, and the console it
// leads to then is never opened, its line never set.
TEST_F(ConsoleOnPty, ALinkTurnedToTheConsoleAfterTheChecksOpensTheTerminalThatPassedThem) {
    tree.WriteConsoles({{"ttyS0", NumberOf(console.Path())}});
    const fs::path folder = tree.Root() / "ortavo-check" / "ports";
    fs::create_directories(folder);
    fs::permissions(folder.parent_path(), fs::perms::owner_all);
    fs::permissions(folder, fs::perms::owner_all);
    const struct {
        const char* what;
        fs::path link;
        std::string portName;
    } cases[] = {
        {"a link named by its path", tree.Root() / "port", (tree.Root() / "port").string()},
        {"a virtual port named by its link's name", folder / "ortavo-sim-7", "ortavo-sim-7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PtyPair allowed;
        fs::create_symlink(allowed.Path(), c.link);
        TPosixSerialSystem racing(tree.Roots(), {folder});
        racing.SetBetweenCheckAndOpen([&] { Retarget(c.link, console.Path()); });
        const termios consoleLine = console.SlaveTermios();
        const OpenWatch watch(console.Path());

        TComPort port(handOver, &racing);
        port.SetPort(c.portName);
        port.Open();
        EXPECT_EQ(port.WriteText("up"), 2);
        EXPECT_EQ(allowed.Read(2), "up");
        port.Close();
        EXPECT_FALSE(watch.Opened());
        EXPECT_TRUE(SameLine(console.SlaveTermios(), consoleLine));
        ASSERT_EQ(fs::read_symlink(c.link), console.Path()) << "the seam did not run";
        fs::remove(c.link);
    }
}

// Without procfs a descriptor cannot be opened as the object it holds, only a name can, and a
// name may lead elsewhere by the time it is opened: the port is refused, untouched.
TEST_F(ConsoleOnPty, WithoutProcNothingIsOpened) {
    PtyPair pty;
    const OpenWatch watch(pty.Path());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr int kCannotHideProc = 77;
        // A mount namespace of its own, with an empty /proc over the real one.
        if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            _exit(kCannotHideProc);
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
            _exit(kCannotHideProc);
        try {
            system.Open(pty.Path());
        } catch (const EPortRefused& refused) {
            _exit(refused.WinCode() == EOPNOTSUPP ? 0 : 1);
        } catch (...) {
        }
        _exit(2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no mount namespace in which /proc could be hidden";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "not refused with EOPNOTSUPP";
    EXPECT_FALSE(watch.Opened());
}

// The same trees let every other terminal through: only the console is refused.
TEST_F(ConsoleOnPty, APseudoTerminalThatIsNoConsoleOpens) {
    tree.WriteConsoles({{"ttyS1", NumberOf(console.Path()) + 1}});
    tree.WriteActiveConsoles("ttyS1");
    TComPort port(handOver, &system);
    port.SetPort("COM1");
    port.Open();
    EXPECT_TRUE(port.Connected());
    EXPECT_EQ(port.WriteText("up"), 2);
    EXPECT_EQ(console.Read(2), "up");
}

// A settings file may still name a link that was registered once; under /tmp another user can
// have made the folder since and planted a link of the same name there.
struct PortsFolder {
    PortsFolder() {
        fs::create_directories(Folder());
        fs::permissions(Folder().parent_path(), fs::perms::owner_all);
        fs::permissions(Folder(), fs::perms::owner_all);
    }

    fs::path Folder() const { return temp.Path() / "ortavo-check-0" / "ports"; }
    std::string Link() const { return (Folder() / "ortavo-sim-7").string(); }
    std::string LinkToPty() const {
        fs::create_symlink(pty.Path(), Link());
        return Link();
    }

    TempFolder temp;
    FakeSysfs tree;
    PtyPair pty;
    THandOver handOver;
    TPosixSerialSystem system{tree.Roots(), {temp.Path() / "elsewhere", Folder()}};
};

TEST(VirtualPortTrust, ALinkToTheUsersPseudoTerminalInAPrivateFolderOpens) {
    PortsFolder ports;
    TComPort port(ports.handOver, &ports.system);
    port.SetPort(ports.LinkToPty());
    port.Open();
    EXPECT_EQ(port.WriteText("ok"), 2);
    EXPECT_EQ(ports.pty.Read(2), "ok");
    port.Close();
    // As a hand may write it.
    port.SetPort((ports.Folder() / "." / "ortavo-sim-7").string());
    port.Open();
    EXPECT_TRUE(port.Connected());
    port.Close();
    // As "Find COM-ports" lists it, the setup dialog offers it and a settings file stores it.
    port.SetPort("ortavo-sim-7");
    port.Open();
    EXPECT_EQ(port.WriteText("by name"), 7);
    EXPECT_EQ(ports.pty.Read(7), "by name");
}

TEST(VirtualPortTrust, AnythingElseInsideTheFolderIsAMissingPortAndIsNotOpened) {
    const struct {
        const char* what;
        std::function<std::string(PortsFolder&)> make;  // gives the port name
        bool needsRoot = false;
    } cases[] = {
        {"ports folder writable by others",
         [](PortsFolder& p) {
             fs::permissions(p.Folder(), fs::perms::others_write, fs::perm_options::add);
             return p.LinkToPty();
         }},
        {"folder above writable by its group",
         [](PortsFolder& p) {
             fs::permissions(p.Folder().parent_path(), fs::perms::group_write,
                             fs::perm_options::add);
             return p.LinkToPty();
         }},
        {"folder above a link to a private folder",
         [](PortsFolder& p) {
             const fs::path real = p.temp.Path() / "real";
             fs::create_directories(real / "ports");
             fs::permissions(real, fs::perms::owner_all);
             fs::create_symlink(p.pty.Path(), real / "ports" / "ortavo-sim-7");
             fs::remove_all(p.Folder().parent_path());
             fs::create_symlink(real, p.Folder().parent_path());
             return p.Link();
         }},
        {"link to a character device that is no pseudo-terminal",
         [](PortsFolder& p) {
             fs::create_symlink("/dev/null", p.Link());
             return p.Link();
         }},
        {"link one folder deeper",
         [](PortsFolder& p) {
             fs::create_directory(p.Folder() / "deeper");
             fs::create_symlink(p.pty.Path(), p.Folder() / "deeper" / "ortavo-sim-7");
             return (p.Folder() / "deeper" / "ortavo-sim-7").string();
         }},
        {"pseudo-terminal of another user",
         [](PortsFolder& p) {
             if (chown(p.pty.Path().c_str(), 65534, static_cast<gid_t>(-1)) != 0)
                 throw std::runtime_error("chown");
             return p.LinkToPty();
         },
         true},
        {"folder of another user",
         [](PortsFolder& p) {
             if (chown(p.Folder().c_str(), 65534, 65534) != 0)
                 throw std::runtime_error("chown");
             return p.LinkToPty();
         },
         true},
    };
    for (const auto& c : cases) {
        if (c.needsRoot && geteuid() != 0)
            continue;  // only root can give a file to another user
        // By the link's path, and by its name alone, which leads to the same link.
        for (const bool byName : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (byName ? ", by name" : ", by path"));
            PortsFolder ports;
            const std::string path = c.make(ports);
            const OpenWatch watch(ports.pty.Path());
            TComPort port(ports.handOver, &ports.system);
            port.SetPort(byName ? fs::path(path).filename().string() : path);
            ExpectOpenFailure(port, ENOENT);
            EXPECT_FALSE(watch.Opened());
        }
    }
}

// A folder is what it is, not how it is named: /proc/self/root/..., a link to the folder or to
// a folder above it (a linked /tmp) all reach the same folder, and a link in it is followed
// under the same rule whichever name was given.
TEST(VirtualPortTrust, AFolderIsJudgedTheSameHoweverItIsSpelled) {
    const auto othersMayWrite = [](const fs::path& folder) {
        fs::permissions(folder, fs::perms::all);
    };
    const struct {
        const char* what;
        std::function<std::string(PortsFolder&)> make;  // gives the port's plain path
        bool opens;
    } cases[] = {
        {"private folder, link to the user's terminal", [](PortsFolder& p) { return p.LinkToPty(); },
         true},
        {"ports folder writable by others",
         [&](PortsFolder& p) {
             othersMayWrite(p.Folder());
             return p.LinkToPty();
         },
         false},
        {"folder above writable by others",
         [&](PortsFolder& p) {
             othersMayWrite(p.Folder().parent_path());
             return p.LinkToPty();
         },
         false},
        {"folder above a link to a folder others may write into",
         [&](PortsFolder& p) {
             const fs::path planted = p.temp.Path() / "planted";
             fs::create_directories(planted / "ports");
             othersMayWrite(planted);
             othersMayWrite(planted / "ports");
             fs::create_symlink(p.pty.Path(), planted / "ports" / "ortavo-sim-7");
             fs::remove_all(p.Folder().parent_path());
             fs::create_symlink(planted, p.Folder().parent_path());
             return p.Link();
         },
         false},
        {"link one folder deeper",
         [](PortsFolder& p) {
             fs::create_directory(p.Folder() / "deeper");
             fs::create_symlink(p.pty.Path(), p.Folder() / "deeper" / "ortavo-sim-7");
             return (p.Folder() / "deeper" / "ortavo-sim-7").string();
         },
         false},
        {"link to a character device that is no pseudo-terminal",
         [](PortsFolder& p) {
             fs::create_symlink("/dev/null", p.Link());
             return p.Link();
         },
         false},
    };
    const struct {
        const char* how;
        std::function<std::string(PortsFolder&, const std::string&)> spell;
    } spellings[] = {
        {"plain path", [](PortsFolder&, const std::string& path) { return path; }},
        {"through /proc/self/root",
         [](PortsFolder&, const std::string& path) { return "/proc/self/root" + path; }},
        {"through a link to the ports folder",
         [](PortsFolder& p, const std::string& path) {
             const fs::path alias = p.temp.Path() / "alias";
             fs::create_symlink(p.Folder(), alias);
             return (alias / fs::path(path).lexically_relative(p.Folder())).string();
         }},
        {"through a link to the folder that holds it all, as a linked /tmp",
         [](PortsFolder& p, const std::string& path) {
             const fs::path alias = p.tree.Root() / "tmp";
             fs::create_symlink(p.temp.Path(), alias);
             return (alias / fs::path(path).lexically_relative(p.temp.Path())).string();
         }},
    };
    for (const auto& c : cases) {
        for (const auto& spelling : spellings) {
            SCOPED_TRACE(std::string(c.what) + ", " + spelling.how);
            PortsFolder ports;
            const std::string name = spelling.spell(ports, c.make(ports));
            const OpenWatch watch(ports.pty.Path());
            TComPort port(ports.handOver, &ports.system);
            port.SetPort(name);
            if (c.opens) {
                port.Open();
                EXPECT_EQ(port.WriteText("ok"), 2);
                EXPECT_EQ(ports.pty.Read(2), "ok");
            } else {
                ExpectOpenFailure(port, ENOENT);
                EXPECT_FALSE(watch.Opened());
            }
        }
    }
}

}  // namespace
}  // namespace ortavo::test
