#include "FileLock.h"

#include "FileDescriptor.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/file.h>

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
    // The exclusive wait that ran out may still take the lock for a moment and give it back,
    // so the writer waits too.
    TFileDescriptor writer = Open();
    EXPECT_EQ(LockFile(writer.Get(), TFileLockKind::Exclusive, 60s), 0);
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

}  // namespace
}  // namespace ortavo
