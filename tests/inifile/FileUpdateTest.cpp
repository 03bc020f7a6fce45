#include "inifile/FileUpdate.h"

#include "inifile/EIniFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ortavo {
namespace {

using test::ModeOf;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

class FileUpdate : public ::testing::Test {
protected:
    TempFolder folder;
    const std::string path = folder.File("tester.INI");
};

TEST_F(FileUpdate, ReplacesTheWholeFileAndLeavesNothingElse) {
    WriteBytes(path, "old content, longer than the new one\r\n");
    TFileUpdate update(path);
    EXPECT_EQ(update.Content(), "old content, longer than the new one\r\n");
    update.Replace("new\r\n");
    EXPECT_EQ(ReadBytes(path), "new\r\n");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"tester.INI"});
}

TEST_F(FileUpdate, KeepsThePermissionBits) {
    WriteBytes(path, "x");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    TFileUpdate(path).Replace("y");
    EXPECT_EQ(ModeOf(path), 0640u);

    // A new file gets the usual mode for the process's umask.
    const std::string fresh = folder.File("fresh.INI");
    const mode_t old = ::umask(027);
    TFileUpdate update(fresh);
    update.Replace("z");
    ::umask(old);
    EXPECT_EQ(ModeOf(fresh), 0640u);
    update.Replace("again");  // and the same update keeps the mode it gave
    EXPECT_EQ(ModeOf(fresh), 0640u);
}

// A first update locks an empty file that it makes for the purpose, whatever mode the umask
// gives it, and removes it again when it ends without replacing it.
TEST_F(FileUpdate, FirstUpdateThatWritesNothingLeavesNoFile) {
    {
        TFileUpdate update(path);
        EXPECT_EQ(update.Content(), "");
        EXPECT_EQ(ReadBytes(path), "");
    }
    EXPECT_TRUE(folder.Names().empty());

    const mode_t old = ::umask(0277);
    TFileUpdate(path).Replace("new");
    ::umask(old);
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_EQ(ModeOf(path), 0400u);
}

// Running as root must not matter: the write bits are checked, not just the permission.
TEST_F(FileUpdate, ReadOnlyFileIsRefusedAndKept) {
    WriteBytes(path, "keep");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_THROW(TFileUpdate{path}, EIniFile);
    EXPECT_EQ(ReadBytes(path), "keep");
    EXPECT_EQ(ModeOf(path), 0444u);
}

ino_t InodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A folder without write bits takes no new file, from root neither; a writable file in it is
// written in place, a read-only one is still refused.
TEST_F(FileUpdate, ReadOnlyFolderGetsItsWritableFileWrittenInPlace) {
    WriteBytes(path, "old content\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const std::string readOnly = folder.File("read-only.INI");
    WriteBytes(readOnly, "keep");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    const ino_t inode = InodeOf(path);
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0555), 0);

    for (const std::string content : {"a longer content than before\r\n", "short"}) {
        TFileUpdate update(path);
        update.Replace(content);
        EXPECT_EQ(update.Content(), content);
        EXPECT_EQ(ReadBytes(path), content);
    }
    EXPECT_EQ(InodeOf(path), inode);
    EXPECT_EQ(ModeOf(path), 0640u);
    EXPECT_THROW(TFileUpdate{folder.File("new.INI")}, EIniFile);
    EXPECT_THROW(TFileUpdate{readOnly}, EIniFile);
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    EXPECT_EQ(ReadBytes(readOnly), "keep");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"read-only.INI", "tester.INI"}));
}

// Runs body in a child process as an unprivileged user; the child's exit code, or -1.
int AsNobody(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// What an operator without root meets: the folder is not theirs, the file is.
TEST_F(FileUpdate, UserWhoMayWriteOnlyTheFileGetsItWrittenInPlace) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    WriteBytes(path, "old");
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    const std::string rootsFile = folder.File("root.INI");
    WriteBytes(rootsFile, "root's");
    const int result = AsNobody([&] {
        try {
            TFileUpdate(path).Replace("new, written by nobody");
        } catch (const EIniFile&) {
            return 1;
        }
        try {
            TFileUpdate{rootsFile};
            return 2;
        } catch (const EIniFile&) {
        }
        return 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadBytes(path), "new, written by nobody");
    EXPECT_EQ(ReadBytes(rootsFile), "root's");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"root.INI", "tester.INI"}));
}

TEST_F(FileUpdate, OnlyRegularFilesAreReadOrReplaced) {
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    EXPECT_THROW(TFileUpdate{path}, EIniFile);
    EXPECT_EQ(ReadWholeFile(path).Status.Outcome, TFileReadOutcome::NotRegular);

    // Opening a FIFO for reading would wait for a writer forever.
    const std::string fifo = folder.File("fifo.INI");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_EQ(ReadWholeFile(fifo).Status.Outcome, TFileReadOutcome::NotRegular);
    EXPECT_THROW(TFileUpdate{fifo}, EIniFile);

    EXPECT_EQ(ReadWholeFile(folder.File("missing.INI")).Status.Outcome, TFileReadOutcome::Missing);
    EXPECT_THROW(TFileUpdate{folder.File("no/such/folder.INI")}, EIniFile);
}

// Anyone who may read the file may hold its lock. A read that met it tells so, rather than
// reading as no file; an update fails, or stops when its caller gives the wait up.
TEST_F(FileUpdate, LockHeldForTheWholeWaitIsToldApartFromNoFile) {
    using namespace std::chrono_literals;
    WriteBytes(path, "[ComPort]\r\nBaudRate=9600\r\n");
    const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    struct GivesUp final : ILockWaitHook {
        bool Pass(std::chrono::milliseconds) override { return false; }
    } givesUp;
    const TFileRead locked = ReadWholeFile(path, {30ms, nullptr});
    EXPECT_EQ(locked.Status.Outcome, TFileReadOutcome::Locked);
    EXPECT_FALSE(locked.Status.Known());
    EXPECT_EQ(locked.Status.Reason(), "locked by another program for too long");
    EXPECT_EQ(ReadWholeFile(path, {60s, &givesUp}).Status.Outcome, TFileReadOutcome::GivenUp);
    try {
        TFileUpdate{path, {30ms, nullptr}};
        ADD_FAILURE() << "no failure";
    } catch (const EIniWaitGivenUp&) {
        ADD_FAILURE() << "the wait was not given up";
    } catch (const EIniFile& e) {
        EXPECT_EQ(e.Message(), "Locked by another program for too long: " + path);
    }
    EXPECT_THROW((TFileUpdate{path, {60s, &givesUp}}), EIniWaitGivenUp);

    ::close(holder);
    const TFileRead read = ReadWholeFile(path, {30ms, nullptr});
    EXPECT_EQ(read.Status.Outcome, TFileReadOutcome::Read);
    EXPECT_EQ(read.Bytes, "[ComPort]\r\nBaudRate=9600\r\n");
    EXPECT_EQ(ReadBytes(path), read.Bytes);
}

TEST_F(FileUpdate, ReplacesTheFileALinkNames) {
    const std::string target = folder.File("real.INI");
    WriteBytes(target, "old");
    ASSERT_EQ(::symlink("real.INI", path.c_str()), 0);
    TFileUpdate(path).Replace("new");
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadBytes(target), "new");
}

// A write that the file system refuses half-way (here the file size limit, which fails a
// write as a full disk does) leaves the old file complete and no temporary file behind, also
// when the file is written in place because its folder takes no new file.
TEST_F(FileUpdate, FullDiskKeepsTheOldFile) {
    const std::string old(4096, 'o');
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "by rename");
        WriteBytes(path, old);
        ASSERT_EQ(::chmod(folder.Path().c_str(), inPlace ? 0555 : 0755), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            // In place, room for part of the new bytes: a write without reserving first
            // would overwrite the old ones before failing.
            const rlim_t bytes = inPlace ? 6000 : 1000;
            const rlimit limit{bytes, bytes};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            try {
                TFileUpdate update(path);
                update.Replace(std::string(8192, 'n'));
            } catch (const EIniFile&) {
                ::_exit(0);
            }
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the failing write was not reported";
        EXPECT_TRUE(ReadBytes(path) == old);
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"tester.INI"});
    }
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
}

pid_t DeadPid() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

void Age(const std::string& path, std::time_t seconds) {
    const timespec times[2] = {{std::time(nullptr) - seconds, 0},
                               {std::time(nullptr) - seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A store killed between creating its temporary file and renaming it leaves that file; a
// later store removes it once it is clearly abandoned, and nothing else.
TEST_F(FileUpdate, RemovesAbandonedTempFilesOnly) {
    const std::string dead = std::to_string(DeadPid());
    const std::string abandoned = ".tester.INI." + dead + ".0.tmp";
    const std::string recent = ".tester.INI." + dead + ".1.tmp";
    const std::string living = ".tester.INI.1.0.tmp";  // pid 1 is alive
    const std::string foreign = ".other.INI." + dead + ".0.tmp";
    for (const auto& name : {abandoned, recent, living, foreign})
        WriteBytes(folder.File(name), "partial");
    for (const auto& name : {abandoned, living, foreign})
        Age(folder.File(name), 3600);

    TFileUpdate(path).Replace("new");
    std::vector<std::string> expected{foreign, recent, living, "tester.INI"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder.Names(), expected);
}

}  // namespace
}  // namespace ortavo
