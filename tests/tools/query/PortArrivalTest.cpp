// Waiting for a port that appears later: links to pseudo-terminals made from the test's thread
// while another thread waits, in a /dev and virtual ports folders of the test's own.

#include "tools/query/PortArrival.h"
#include "tests/support/posix/PtyPair.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ortavo::query {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A /dev of the test's own and two virtual ports folders, as a host has them: the one of the
// environment, and the one under /tmp; neither exists at first.
struct TFakeHost {
    test::TempFolder folder;
    TSystemRoots roots;
    std::vector<fs::path> virtualFolders;

    TFakeHost() {
        roots.dev = folder.Path() / "dev";
        fs::create_directory(roots.dev);
        virtualFolders = {folder.Path() / "run/ortavo-check/ports",
                          folder.Path() / "tmp/ortavo-check-0/ports"};
    }
    fs::path Dev(const std::string& name) const { return roots.dev / name; }
    fs::path At(const std::string& name) const { return folder.Path() / name; }
};

// What the waiting thread did, from its own resource counters.
struct TWaitOutcome {
    TArrival arrival = TArrival::TimedOut;
    Clock::duration took{};
    long wakeUps = 0;  // voluntary context switches: each return from a blocking call
};

// WaitForPort on a thread of its own.
class TWaiter {
public:
    TWaiter(const TFakeHost& host, std::string port, Clock::duration patience, int stopFd = -1) {
        std::promise<pid_t> tid;
        std::future<pid_t> tidKnown = tid.get_future();
        std::packaged_task<TWaitOutcome()> wait([&host, port, patience, stopFd, &tid] {
            tid.set_value(static_cast<pid_t>(::syscall(SYS_gettid)));
            TWaitOutcome outcome;
            rusage before{};
            ::getrusage(RUSAGE_THREAD, &before);
            const auto start = Clock::now();
            outcome.arrival =
                WaitForPort(port, start + patience, stopFd, host.roots, host.virtualFolders);
            outcome.took = Clock::now() - start;
            rusage after{};
            ::getrusage(RUSAGE_THREAD, &after);
            outcome.wakeUps = after.ru_nvcsw - before.ru_nvcsw;
            return outcome;
        });
        outcome_ = wait.get_future();
        thread_ = std::thread(std::move(wait));
        tid_ = tidKnown.get();
    }
    TWaiter(const TWaiter&) = delete;
    TWaiter& operator=(const TWaiter&) = delete;
    ~TWaiter() {
        if (thread_.joinable())
            thread_.join();
    }

    // Returns once the thread sleeps in its poll: a change made after that can reach it only
    // through its watches. Being blocked in a system call is nothing a program can wait for,
    // so this looks at the thread's current call until it is poll (bounded).
    void UntilBlocked() const {
        const std::string file = "/proc/self/task/" + std::to_string(tid_) + "/syscall";
        const auto bound = Clock::now() + 10s;
        while (Clock::now() < bound) {
            std::ifstream in(file);
            long call = -1;
            if (in >> call && IsPoll(call))
                return;
            std::this_thread::sleep_for(1ms);
        }
        FAIL() << "the waiter never blocked";
    }

    TWaitOutcome Outcome() {
        if (outcome_.wait_for(10s) != std::future_status::ready)
            throw std::runtime_error("the waiter did not return");
        thread_.join();
        return outcome_.get();
    }

private:
    static bool IsPoll(long call) {
#ifdef SYS_poll
        if (call == SYS_poll)
            return true;
#endif
        return call == SYS_ppoll;
    }

    std::thread thread_;
    pid_t tid_ = 0;
    std::future<TWaitOutcome> outcome_;
};

const char* Name(TArrival arrival) {
    switch (arrival) {
        case TArrival::Present: return "Present";
        case TArrival::TimedOut: return "TimedOut";
        case TArrival::Stopped: return "Stopped";
    }
    return "?";
}

void Link(const fs::path& target, const fs::path& link) {
    fs::create_symlink(target, link);
}

TEST(PortArrival, WhatCountsAsThereAtOnce) {
    struct Case {
        const char* what;
        std::string port;
        std::function<void(const TFakeHost&, const test::PtyPair&)> make;
        TArrival arrival;
    };
    const Case cases[] = {
        {"a device name whose link leads to a terminal", "ttyUSB0",
         [](auto& h, auto& pty) { Link(pty.Path(), h.Dev("ttyUSB0")); }, TArrival::Present},
        {"a dangling link", "ttyUSB0", [](auto& h, auto&) { Link(h.At("gone"), h.Dev("ttyUSB0")); },
         TArrival::TimedOut},
        {"nothing of that name", "ttyUSB0", [](auto&, auto&) {}, TArrival::TimedOut},
        {"a by-id link through a relative link to a terminal", "",
         [](auto& h, auto& pty) {
             fs::create_directories(h.Dev("serial/by-id"));
             Link("../../ttyUSB0", h.Dev("serial/by-id/usb-X"));
             Link(pty.Path(), h.Dev("ttyUSB0"));
         },
         TArrival::Present},
        {"links in a loop", "ttyUSB0",
         [](auto& h, auto&) {
             Link(h.Dev("ttyUSB1"), h.Dev("ttyUSB0"));
             Link("ttyUSB0", h.Dev("ttyUSB1"));
         },
         TArrival::TimedOut},
        {"a virtual port registered in the second folder", "ortavo-sim-7",
         [](auto& h, auto& pty) {
             fs::create_directories(h.virtualFolders[1]);
             Link(pty.Path(), h.virtualFolders[1] / "ortavo-sim-7");
         },
         TArrival::Present},
        {"a file where a folder should be", "",
         [](auto& h, auto&) { test::WriteBytes(h.Dev("serial").string(), ""); },
         TArrival::TimedOut},
        // Nothing can make it appear; the opening that follows says why there is no port.
        {"a name that names no device", "pts/3", [](auto&, auto&) {}, TArrival::Present},
    };
    for (const Case& c : cases) {
        TFakeHost host;
        const test::PtyPair pty;
        c.make(host, pty);
        const std::string port = c.port.empty() ? host.Dev("serial/by-id/usb-X").string() : c.port;
        EXPECT_EQ(Name(WaitForPort(port, Clock::now(), -1, host.roots, host.virtualFolders)),
                  Name(c.arrival))
            << c.what;
    }
}

TEST(PortArrival, ALinkToATerminalThatAppearsLater) {
    TFakeHost host;
    TWaiter waiter(host, "ttyUSB0", 10s);
    waiter.UntilBlocked();
    const test::PtyPair pty;
    Link(pty.Path(), host.Dev("ttyUSB0"));
    EXPECT_EQ(Name(waiter.Outcome().arrival), "Present");
}

// udev makes /dev/serial/by-id/ with the first adapter, and its link before or after the
// device node; all of it here comes in quick succession, faster than the waiter can look.
TEST(PortArrival, AByIdFolderThatAppearsLaterWithALinkToADeviceThatComesLast) {
    TFakeHost host;
    const fs::path byId = host.Dev("serial/by-id/usb-FTDI_X_A1-if00-port0");
    TWaiter waiter(host, byId.string(), 10s);
    waiter.UntilBlocked();
    fs::create_directories(byId.parent_path());
    Link("../../ttyUSB3", byId);
    const test::PtyPair pty;
    Link(pty.Path(), host.Dev("ttyUSB3"));
    EXPECT_EQ(Name(waiter.Outcome().arrival), "Present");
}

TEST(PortArrival, AVirtualPortRegisteredLaterInAFolderThatDidNotExist) {
    TFakeHost host;
    TWaiter waiter(host, "ortavo-sim-42", 10s);
    waiter.UntilBlocked();
    fs::create_directories(host.virtualFolders[0]);
    const test::PtyPair pty;
    Link(pty.Path(), host.virtualFolders[0] / "ortavo-sim-42");
    EXPECT_EQ(Name(waiter.Outcome().arrival), "Present");
}

// The link's own folder is watched, not only where its target would appear.
TEST(PortArrival, ADanglingLinkReplacedByOneThatLeadsToATerminal) {
    TFakeHost host;
    fs::create_directory(host.At("elsewhere"));
    Link(host.At("elsewhere/none"), host.Dev("ttyACM0"));
    TWaiter waiter(host, "ttyACM0", 10s);
    waiter.UntilBlocked();
    const test::PtyPair pty;
    Link(pty.Path(), host.Dev("ttyACM0.new"));
    fs::rename(host.Dev("ttyACM0.new"), host.Dev("ttyACM0"));
    EXPECT_EQ(Name(waiter.Outcome().arrival), "Present");
}

TEST(PortArrival, TheStopDescriptorEndsTheWait) {
    struct Case {
        const char* what;
        bool write;
    };
    for (const Case c : {Case{"a byte", true}, Case{"the writer closed", false}}) {
        TFakeHost host;
        int stop[2];
        ASSERT_EQ(::pipe(stop), 0);
        {
            TWaiter waiter(host, "ttyUSB0", 10s, stop[0]);
            waiter.UntilBlocked();
            if (c.write)
                ASSERT_EQ(::write(stop[1], "x", 1), 1);
            else
                ::close(stop[1]);
            EXPECT_EQ(Name(waiter.Outcome().arrival), "Stopped") << c.what;
        }
        ::close(stop[0]);
        if (c.write)
            ::close(stop[1]);
    }
}

// The deadline with nothing: the waiter sleeps through it in one piece, while entries come and
// go beside the folders it watches. A wait that polled every 10 ms would wake 40 times.
TEST(PortArrival, NothingWakesTheWaitWhileNothingChangesOnTheWay) {
    TFakeHost host;
    fs::create_directories(host.Dev("serial"));
    fs::create_directory(host.At("elsewhere"));
    fs::create_directory(host.At("busy"));
    Link(host.At("elsewhere/none"), host.Dev("ttyUSB0"));
    const auto patience = 400ms;
    // Watches /dev/serial (where by-id/ would appear); not /dev, which busy hosts change.
    TWaiter bySerial(host, host.Dev("serial/by-id/usb-X").string(), patience);
    // Watches /dev (the link's folder), elsewhere/ (where its target would appear), and the
    // test's folder (where the virtual ports folders would appear).
    TWaiter byLink(host, "ttyUSB0", patience);
    bySerial.UntilBlocked();
    byLink.UntilBlocked();
    for (int i = 0; i < 100; ++i) {
        const std::string other = host.At("busy/other-" + std::to_string(i)).string();
        test::WriteBytes(other, "");
        fs::remove(other);
    }
    for (TWaiter* waiter : {&bySerial, &byLink}) {
        const TWaitOutcome outcome = waiter->Outcome();
        EXPECT_EQ(Name(outcome.arrival), "TimedOut");
        EXPECT_GE(outcome.took, patience) << "not before its deadline";
        EXPECT_LE(outcome.wakeUps, 3) << "woken while nothing on the way changed";
    }
}

}  // namespace
}  // namespace ortavo::query
