#include "inifile/posix/FileLock.h"

#include "base/posix/FileDescriptor.h"
#include "tests/support/ProcessUsage.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/file.h>
#include <thread>
#include <vector>

namespace ortavo {
namespace {

using namespace std::chrono_literals;

class FileLock : public ::testing::Test {
protected:
    // Each open is a lock holder of its own, as another process would be.
    TFileDescriptor Open() const {
        TFileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
        EXPECT_TRUE(fd.Valid());
        return fd;
    }

    test::TempFolder folder;
    const std::string path = folder.File("tester.INI");
};

TEST_F(FileLock, SharedLocksGoTogetherAnExclusiveOneWaits) {
    TFileDescriptor reader = Open(), other = Open();
    EXPECT_EQ(LockFile(reader.Get(), TFileLockKind::Shared, 0ms), 0);
    EXPECT_EQ(LockFile(other.Get(), TFileLockKind::Shared, 0ms), 0);
    EXPECT_EQ(LockFile(Open().Get(), TFileLockKind::Exclusive, 50ms), ETIMEDOUT);
    reader.Reset();
    other.Reset();
    // A wait that ran out is over: the writer gets the lock at its first try.
    TFileDescriptor writer = Open();
    EXPECT_EQ(LockFile(writer.Get(), TFileLockKind::Exclusive, 0ms), 0);
    TFileDescriptor late = Open();
    EXPECT_EQ(LockFile(late.Get(), TFileLockKind::Shared, 50ms), ETIMEDOUT);
}

// The waiter has the lock as soon as the holder lets go, not at the end of its wait.
TEST_F(FileLock, WaiterGetsTheLockWhenTheHolderLetsGo) {
    TFileDescriptor holder = Open(), waiter = Open();
    ASSERT_EQ(::flock(holder.Get(), LOCK_EX), 0);
    auto locked = std::async(std::launch::async,
                             [&] { return LockFile(waiter.Get(), TFileLockKind::Exclusive, 60s); });
    EXPECT_EQ(locked.wait_for(20ms), std::future_status::timeout);
    const auto released = std::chrono::steady_clock::now();
    holder.Reset();
    EXPECT_EQ(locked.get(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - released, 30s);
    EXPECT_NE(::flock(Open().Get(), LOCK_EX | LOCK_NB), 0);  // the waiter holds it now
}

// A wait that ran out leaves nothing locked behind: what it still waits for in the
// background is given back the moment it comes.
TEST_F(FileLock, WaitThatRanOutKeepsNoLock) {
    TFileDescriptor holder = Open();
    ASSERT_EQ(::flock(holder.Get(), LOCK_EX), 0);
    {
        TFileDescriptor gaveUp = Open();
        EXPECT_EQ(LockFile(gaveUp.Get(), TFileLockKind::Exclusive, 10ms), ETIMEDOUT);
    }
    holder.Reset();
    TFileDescriptor next = Open();
    EXPECT_EQ(LockFile(next.Get(), TFileLockKind::Exclusive, 60s), 0);
}

// A holder that never lets go costs a waiter nothing once its wait has run out: no thread and
// no descriptor is left behind, however often it is met.
TEST_F(FileLock, WaitsThatRunOutLeaveNoThreadOrDescriptor) {
    TFileDescriptor holder(::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0444));
    ASSERT_EQ(::flock(holder.Get(), LOCK_EX), 0);  // a reader's descriptor locks as well
    TFileDescriptor waiter = Open();
    const std::size_t threads = test::Threads(), descriptors = test::OpenDescriptors();
    for (const TFileLockKind kind :
         {TFileLockKind::Shared, TFileLockKind::Exclusive, TFileLockKind::Shared}) {
        EXPECT_EQ(LockFile(waiter.Get(), kind, 30ms), ETIMEDOUT);
        EXPECT_EQ(test::Threads(), threads);
        EXPECT_EQ(test::OpenDescriptors(), descriptors);
    }
}

// The caller's hook has the time between the tries, a little at a time, and may end the wait.
// It lets the time pass as a window's event loop does.
class RecordingHook final : public ILockWaitHook {
public:
    std::function<bool(int pass)> onPass = [](int) { return true; };
    std::vector<std::chrono::milliseconds> asked;

    bool Pass(std::chrono::milliseconds upTo) override {
        asked.push_back(upTo);
        std::this_thread::sleep_for(upTo);
        return onPass(static_cast<int>(asked.size()));
    }
};

TEST_F(FileLock, TheHookPassesTheTimeBetweenTriesAndMayGiveTheWaitUp) {
    TFileDescriptor holder = Open(), waiter = Open();
    ASSERT_EQ(::flock(holder.Get(), LOCK_EX), 0);

    // The holder lets go during the third pass: the try after it takes the lock.
    RecordingHook letsGo;
    letsGo.onPass = [&](int pass) {
        if (pass == 3)
            holder.Reset();
        return true;
    };
    EXPECT_EQ(LockFile(waiter.Get(), TFileLockKind::Exclusive, 60s, &letsGo), 0);
    EXPECT_EQ(letsGo.asked.size(), 3u);
    for (const auto upTo : letsGo.asked)
        EXPECT_EQ(upTo, kLockRetryInterval);
    waiter.Reset();

    // A hook that says stop ends the wait at once, holding nothing.
    holder = Open();
    ASSERT_EQ(::flock(holder.Get(), LOCK_EX), 0);
    RecordingHook stops;
    stops.onPass = [](int) { return false; };
    waiter = Open();
    EXPECT_EQ(LockFile(waiter.Get(), TFileLockKind::Shared, 60s, &stops), ECANCELED);
    EXPECT_EQ(stops.asked.size(), 1u);
    holder.Reset();
    EXPECT_EQ(::flock(Open().Get(), LOCK_EX | LOCK_NB), 0);

    // The hook is never asked to pass time beyond the deadline, and the wait ends there.
    holder = Open();
    ASSERT_EQ(::flock(holder.Get(), LOCK_EX), 0);
    RecordingHook patient;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(LockFile(waiter.Get(), TFileLockKind::Exclusive, 120ms, &patient), ETIMEDOUT);
    std::chrono::milliseconds total{0};
    for (const auto upTo : patient.asked) {
        EXPECT_LE(upTo, kLockRetryInterval);
        total += upTo;
    }
    EXPECT_LE(total, 121ms);  // each step rounded up to the millisecond
    EXPECT_GE(patient.asked.size(), 1u);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
}

}  // namespace
}  // namespace ortavo
