/*
 * Opens and closes ports on pseudo-terminals, and tries to open nodes that are no ports, then
 * checks what is left behind: threads, locks, the terminal's exclusive mode and the files
 * themselves. Where the order of steps matters, a CountingSystem is given to the port and records
 * the calls it gets and the event waiters of each device. Where another process must hold the port
 * or run out of descriptors, the test forks a child and learns the outcome through a pipe or the
 * exit status.
 */
#include "link/ComPort.h"
#include "link/EComPort.h"
#include "link/HandOver.h"

#include "tests/support/posix/CountingSystem.h"
#include "tests/support/port/ExpectComError.h"
#include "tests/support/port/PortFailures.h"
#include "tests/support/posix/PtyPair.h"
#include "tests/support/port/TestLinks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ortavo {
namespace {

using test::CountingSystem;
using test::ExpectOpenFailure;
using test::PtyPair;

// Linux lists each thread of the process as a folder in /proc/self/task. Their names are numbers,
// so skipping names that start with a dot drops just "." and "..".
int ThreadCount() {
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    closedir(tasks);
    return count;
}

TEST(OpenClose, BothAreIdempotentWithOneEventThreadPerOpenPeriod) {
    PtyPair pty;
    CountingSystem system;
    THandOver handOver;
    TComPort port(handOver, &system);
    port.SetPort(pty.Path());
    // Sanitizer runtimes start threads of their own with the first thread, so only the
    // second opening's count is compared; the event threads are counted below the port.
    port.SetConnected(true);
    EXPECT_TRUE(port.Connected());
    const int open = ThreadCount();
    port.SetConnected(true);
    // Opening an open port must not start a second event thread.
    EXPECT_EQ(ThreadCount(), open);
    port.SetConnected(false);
    EXPECT_FALSE(port.Connected());
    port.SetConnected(false);

    port.Open();
    port.Close();
    const std::vector<std::string> once = {"open " + pty.Path(), "buffers", "line", "timeouts",
                                           "close"};
    // The list is expected twice, once for the SetConnected period and once for Open and Close, 10
    // calls in all. The repeated SetConnected calls must add none, or the lists differ.
    std::vector<std::string> expected = once;
    expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(system.Calls(), expected);
    // One entry for each time the device was opened, each with a single waiter.
    EXPECT_EQ(system.WaitersPerDevice(), (std::vector<std::size_t>{1, 1}));
}

TEST(OpenClose, NoEventThreadWhenNoEventIsWatched) {
    PtyPair pty;
    CountingSystem system;
    THandOver handOver;
    TComPort port(handOver, &system);
    port.SetPort(pty.Path());
    // Set before opening, since the event thread would be started by the opening.
    port.SetEvents(0);
    port.Open();
    EXPECT_EQ(port.WriteText("x"), 1);
    port.Close();
    // The device was opened, so it has an entry, but nothing ever waited on it; writing worked
    // without the thread.
    EXPECT_EQ(system.WaitersPerDevice(), (std::vector<std::size_t>{0}));
}

TEST(OpenClose, NodesThatAreNoDeviceFailWithTheSystemsError) {
    THandOver handOver;
    TComPort port(handOver);
    const struct {
        std::string name;
        int error;
    } cases[] = {
        {"/dev/ortavo-no-such-port", ENOENT},  // the other names without a node: PortOpenClose
        {"/tmp", ENOTTY},  // no character device
        {"..", ENOTTY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same port object is used throughout, so a failed opening must also leave it ready
        // for another name.
        port.SetPort(c.name);
        ExpectOpenFailure(port, c.error);
    }
    struct stat info {};
    EXPECT_NE(stat("/dev/ortavo-no-such-port", &info), 0) << "opening must not create a file";
}

// A device name is looked up in /dev itself; a terminal elsewhere is named by its full path.
TEST(OpenClose, DeviceNamesThatLeaveDevAreRefused) {
    PtyPair pty;
    const std::string inDev = pty.Path().substr(std::string("/dev/").size());  // "pts/N"
    THandOver handOver;
    TComPort port(handOver);
    // With the terminal at /dev/pts/3 the first two names are "pts/3" and "../dev/pts/3". Both
    // lead from /dev to the terminal that its full path opens below, so ENOENT comes from the form
    // of the name and not from a missing node.
    for (const std::string& name : {inDev, "../dev/" + inDev, std::string("pts/ptmx")}) {
        SCOPED_TRACE(name);
        port.SetPort(name);
        ExpectOpenFailure(port, ENOENT);
    }
    port.SetPort(pty.Path());
    port.Open();
    EXPECT_TRUE(port.Connected());
}

// Opening a FIFO would wake whoever waits at its other end: it must not be opened at all.
TEST(OpenClose, ANodeThatIsNoCharacterDeviceIsNeverOpened) {
    // An array and not a pointer to a literal, because mkdtemp writes the final name over the X
    // characters.
    char folder[] = "/tmp/ortavo-fifo-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string fifo = std::string(folder) + "/port";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Non-blocking, so that the read below returns at once when no event is queued.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch has to be in place before the port tries the name, or an opening would go
    // unnoticed.
    ASSERT_GE(inotify_add_watch(watch, fifo.c_str(), IN_OPEN), 0);

    THandOver handOver;
    TComPort port(handOver);
    port.SetPort(fifo);
    ExpectOpenFailure(port, ENOTTY);
    char events[4096];
    // An opening of the FIFO would have queued an event and given a positive length; a failure
    // with EAGAIN means that none happened.
    EXPECT_LT(read(watch, events, sizeof events), 0) << "the FIFO was opened";
    EXPECT_EQ(errno, EAGAIN);

    close(watch);
    unlink(fifo.c_str());
    rmdir(folder);
}

TEST(OpenClose, AFileThatIsNoTerminalIsRefusedAndLeftAsItWas) {
    char path[] = "/tmp/ortavo-not-a-port-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string content = "settings that must survive\r\n";
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    // Closed before the first stat, so the test's own writing is over when the state to compare
    // with is taken.
    close(fd);
    struct stat before {};
    ASSERT_EQ(stat(path, &before), 0);

    THandOver handOver;
    TComPort port(handOver);
    port.SetPort(path);
    ExpectOpenFailure(port, ENOTTY);

    struct stat after {};
    ASSERT_EQ(stat(path, &after), 0);
    // Size, modification time down to the nanosecond and content are compared, so even a write
    // that put back the same bytes would show.
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    std::ifstream in(path, std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    EXPECT_EQ(read.str(), content);
    unlink(path);
}

TEST(OpenClose, APortAnotherProcessHoldsIsBusyUntilReleased) {
    PtyPair pty;
    // The child reports through locked that it has the port, and it keeps the port until the
    // parent closes its end of release.
    int locked[2];
    int release[2];
    ASSERT_EQ(pipe(locked), 0);
    ASSERT_EQ(pipe(release), 0);
    // Forked before the port exists, so the child holds no copy of it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(locked[0]);
        // The child must drop its own copy of the write end, or its read on release would never
        // see the end of the pipe.
        close(release[1]);
        const int fd = open(pty.Path().c_str(), O_RDWR | O_NOCTTY);
        const char ok = (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) ? '1' : '0';
        if (write(locked[1], &ok, 1) != 1)
            _exit(2);
        char ignored;
        // Nothing is ever written to this pipe: read blocks until the parent's end is closed and
        // then returns 0. That also happens if the parent dies, so the child cannot be left
        // waiting.
        while (read(release[0], &ignored, 1) > 0) {
        }
        // _exit skips the exit handlers and stream buffers the child inherited from the test
        // process.
        _exit(0);
    }
    // With this end closed here, a child that dies without reporting makes the read below return 0
    // instead of blocking.
    close(locked[1]);
    close(release[0]);
    char ok = 0;
    // Waits for the child's report, so the lock is held before the port is tried.
    ASSERT_EQ(read(locked[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');

    THandOver handOver;
    TComPort port(handOver);
    port.SetPort(pty.Path());
    ExpectOpenFailure(port, EWOULDBLOCK);

    close(release[1]);
    int status = 0;
    // Once the child has been reaped its descriptor is closed and the lock gone, so the opening
    // below cannot race with its exit.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(locked[0]);
    port.Open();
    EXPECT_TRUE(port.Connected());
}

// The exclusive mode belongs to the terminal and outlives the descriptor, so an opening that
// fails after taking it must give it back, or the port stays refused to others.
TEST(OpenClose, AnOpeningThatRunsOutOfDescriptorsLeavesTheTerminalShared) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime needs descriptors of its own (its memory checks write through a
    // pipe), so with none left it reports faults that are not there.
    GTEST_SKIP() << "needs a process whose runtime takes no descriptors";
#endif
    PtyPair pty;
    // The descriptor limit applies to a whole process, so it is lowered in a child.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Room for the terminal's descriptor, none for the ones that watch it.
        const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::close(lowest);
        // The limit is one above the highest number allowed. If the lowest free descriptor is 7,
        // the limit is 8: the terminal gets 7 and the next request fails with EMFILE.
        const rlimit limit{static_cast<rlim_t>(lowest + 1), static_cast<rlim_t>(lowest + 1)};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            _exit(3);
        THandOver handOver;
        TComPort port(handOver);
        port.SetPort(pty.Path());
        try {
            port.Open();
        } catch (const EComPort& e) {
            // 0 is the expected failure and 2 any other EComPort; 1 below means the port opened,
            // and 3 above that the limit could not be set.
            _exit(e.Code() == CE_OpenFailed && e.WinCode() == EMFILE ? 0 : 2);
        }
        _exit(1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "1: opened, 2: another failure";
    const int fd = ::open(pty.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int exclusive = -1;
    // The flag is read directly, because a privileged process can open a terminal in exclusive
    // mode and so the successful open proves nothing.
    EXPECT_EQ(ioctl(fd, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    ::close(fd);
}

TEST(OpenClose, SettingsTheDeviceRefusesCloseItAgain) {
    const struct {
        const char* name;
        std::function<void(TComPort&)> apply;
        // Tells which step must fail: the buffers, the line or the timeouts.
        int code;
    } cases[] = {
        {"no receive buffer",
         [](TComPort& p) {
             p.SetBuffer({0, 1024});
         },
         CE_SetupComFailed},
        {"negative transmit buffer",
         [](TComPort& p) {
             p.SetBuffer({1024, -1});
         },
         CE_SetupComFailed},
        {"1.5 stop bits with 8 data bits",
         [](TComPort& p) { p.SetStopBits(TStopBits::sbOne5StopBits); }, CE_SetStateFailed},
        {"reads that would wait",
         [](TComPort& p) {
             // Starts from the port's present timeouts and changes one field, so the refusal can
             // only be due to that field.
             TComTimeouts t = p.Timeouts();
             t.ReadTotalConstant = 100;
             p.SetTimeouts(t);
         },
         CE_TimeoutsFailed},
        {"negative write limit",
         [](TComPort& p) {
             TComTimeouts t = p.Timeouts();
             t.WriteTotalConstant = -1;
             p.SetTimeouts(t);
         },
         CE_TimeoutsFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtyPair pty;
        CountingSystem system;
        THandOver handOver;
        TComPort port(handOver, &system);
        port.SetPort(pty.Path());
        // The port is still closed, so the bad setting is only recorded and the refusal comes from
        // Open.
        c.apply(port);
        test::ExpectCode([&] { port.Open(); }, c.code, EINVAL);
        EXPECT_FALSE(port.Connected());
        // The device is already open when its settings are sent, so closing it must be the last
        // thing the failed opening does.
        EXPECT_EQ(system.Calls().back(), "close");
        EXPECT_EQ(system.WaitersPerDevice(), (std::vector<std::size_t>{0}))
            << "no event thread was started";

        // The first port still exists here, so the lock must have been given back by the failed
        // Open and not by a destructor.
        TComPort other(handOver);
        other.SetPort(pty.Path());
        other.Open();  // the failed opening left no lock behind
    }
}

TEST(OpenClose, AFailedModemStatusReadLeavesThePortOpenWithItsEventThread) {
    PtyPair pty;
    CountingSystem system;
    system.failModemStatus = true;
    test::WakeCounter waker;
    THandOver handOver(&waker);
    test::RecordingLink link;
    TComPort port(handOver, &system);
    port.SetPort(pty.Path());
    port.RegisterLink(&link);
    // Open throws although the port stays open: a failed status read is reported but does not undo
    // the opening.
    test::ExpectCode([&] { port.Open(); }, CE_ModemStatFailed, EIO,
                     "GetCommModemStatus function failed (Error: " + std::to_string(EIO) + ")");
    EXPECT_TRUE(port.Connected());
    pty.Write("up");
    ASSERT_TRUE(port.WaitForReceived(2, std::chrono::milliseconds(2000)));
    // The bytes reach the link by way of the hand-over. Without waiting for the wake, Drain could
    // run before the event thread had handed anything over, and the link would have received
    // nothing.
    ASSERT_TRUE(waker.WaitBeyond(0));
    handOver.Drain();
    EXPECT_EQ(link.All(), "up");
    port.Open();  // open already: no second attempt, no second failure
    port.Close();
    port.UnRegisterLink(&link);
}

}  // namespace
}  // namespace ortavo
