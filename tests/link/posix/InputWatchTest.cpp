// The input watch on a pseudo-terminal, with a thread of the test's own in the event thread's
// place: what a purge leaves for the next arrival, whichever thread purged.

#include "link/posix/EpollWatchCalls.h"
#include "link/posix/InputWatch.h"

#include "tests/support/posix/PtyPair.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace ortavo {
namespace {

using namespace std::chrono_literals;

// The slave side as the port opens it: raw, non-blocking.
class Terminal {
public:
    explicit Terminal(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
        termios line{};
        if (fd_ >= 0 && tcgetattr(fd_, &line) == 0) {
            cfmakeraw(&line);
            line.c_cc[VMIN] = 1;
            line.c_cc[VTIME] = 0;
            tcsetattr(fd_, TCSANOW, &line);
        }
    }
    ~Terminal() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int Fd() const { return fd_; }

private:
    int fd_;
};

// Runs Wait(evRxChar) until the watch stops; counts the arrivals it reports. With
// discardAfter, ends after that many reports with the discard the event thread makes at
// its end.
class EventThread {
public:
    EventThread(TInputWatch& watch, int fd, int discardAfter = 0)
        : watch_(watch), thread_([this, fd, discardAfter] { Run(fd, discardAfter); }) {}
    ~EventThread() {
        watch_.Stop();
        thread_.join();
    }
    bool WaitForReports(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 2s, [&] { return reports_ >= count; });
    }
    bool WaitForEnd() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 2s, [&] { return ended_; });
    }

private:
    void Run(int fd, int discardAfter) {
        for (;;) {
            const TLineEvents events = watch_.Wait(evRxChar);
            if (events.Stopped || events.LineGone)
                break;
            std::lock_guard lock(mutex_);
            ++reports_;
            changed_.notify_all();
            if (reports_ == discardAfter)
                break;
        }
        if (discardAfter > 0) {
            tcflush(fd, TCIFLUSH);
            watch_.Flushed();
        }
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

    TInputWatch& watch_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int reports_ = 0;
    bool ended_ = false;
    std::thread thread_;  // last: it uses the others from its start
};

class InputWatchPurge : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_GE(terminal.Fd(), 0);
        ASSERT_EQ(watch.Setup(), 0);
    }
    test::PtyPair pty;
    Terminal terminal{pty.Path()};
    TEpollWatchCalls calls{terminal.Fd()};
    TInputWatch watch{calls};
};

// A byte the event thread reported and the main thread purged unread must not hide the next
// arrival from it.
TEST_F(InputWatchPurge, TheNextArrivalIsReported) {
    EventThread events(watch, terminal.Fd());
    pty.Write("a");
    ASSERT_TRUE(events.WaitForReports(1));
    ASSERT_EQ(tcflush(terminal.Fd(), TCIFLUSH), 0);
    watch.Flushed();
    pty.Write("b");
    EXPECT_TRUE(events.WaitForReports(2)) << "the byte after the purge was not reported";
}

// The event thread discards at its end while the main thread may be reading what it
// reported; afterwards the main thread's wait finds the next byte, and nothing that the
// discard took. Rounds, each an open period of its own, for the two threads to meet in
// different orders (ThreadSanitizer watches them).
TEST(InputWatch, TheEventThreadsDiscardAtItsEndLeavesTheMainThreadsWaitSound) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        test::PtyPair pty;
        Terminal terminal(pty.Path());
        ASSERT_GE(terminal.Fd(), 0);
        TEpollWatchCalls calls(terminal.Fd());
        TInputWatch watch(calls);
        ASSERT_EQ(watch.Setup(), 0);
        {
            EventThread events(watch, terminal.Fd(), 1);
            pty.Write("ab");
            ASSERT_TRUE(events.WaitForReports(1));
            char got[2];
            const ssize_t count = ::read(terminal.Fd(), got, sizeof got);
            watch.Consumed(count > 0 ? static_cast<int>(count) : 0);
            ASSERT_TRUE(events.WaitForEnd());
        }
        pty.Write("c");
        char got[2] = {0, 0};
        TInputWatch::TReadResult result;
        watch.Hold();
        ASSERT_EQ(watch.ReadFor(got, 1, 2, 2s, result), 0);
        ASSERT_EQ(result.Got, 1);
        EXPECT_EQ(got[0], 'c');
    }
}

}  // namespace
}  // namespace ortavo
