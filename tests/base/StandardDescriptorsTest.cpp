// A program started with standard descriptors closed: each closed one gets /dev/null in the
// direction it is not used in, the open ones stay as they were, and the next file opened
// gets a number above 2.

#include "base/StandardDescriptors.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

namespace ortavo {
namespace {

const char* const kChecks[] = {
    "all checks passed",
    "a descriptor of 0 to 2 is still closed",
    "a closed descriptor is not /dev/null",
    "a closed input can be read, or a closed output written",
    "an open descriptor was changed",
    "the next file opened took a number below 3",
};

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Runs in the child: the index of the first check in kChecks that fails, 0 when none does.
int CheckInChild(const std::set<int>& closed) {
    struct stat before[3];
    for (int fd = 0; fd < 3; ++fd)
        if (!closed.contains(fd) && fstat(fd, &before[fd]) != 0)
            return 4;
    for (const int fd : closed)
        close(fd);

    FillClosedStandardDescriptors("test", 9);

    struct stat null {};
    stat("/dev/null", &null);
    char byte = 'x';
    for (int fd = 0; fd < 3; ++fd) {
        struct stat now {};
        if (fstat(fd, &now) != 0)
            return 1;
        if (!closed.contains(fd)) {
            if (!SameFile(before[fd], now))
                return 4;
            continue;
        }
        if (!S_ISCHR(now.st_mode) || now.st_rdev != null.st_rdev)
            return 2;
        const ssize_t used = fd == 0 ? read(fd, &byte, 1) : write(fd, &byte, 1);
        if (used != -1 || errno != EBADF)
            return 3;
    }
    const int next = open("/dev/null", O_RDONLY);
    return next >= 3 ? 0 : 5;
}

TEST(StandardDescriptors, ClosedOnesGetDevNullAndOpenOnesStay) {
    const std::vector<std::set<int>> cases = {{0, 1, 2}, {0}, {1}, {2}, {1, 2}, {0, 2}, {}};
    for (const std::set<int>& closed : cases) {
        SCOPED_TRACE("closed: " + [&] {
            std::string names;
            for (const int fd : closed)
                names += std::to_string(fd) + " ";
            return names;
        }());
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            _exit(CheckInChild(closed));
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        const int failed = WEXITSTATUS(status);
        EXPECT_EQ(failed, 0) << (failed < 6 ? kChecks[failed] : "exit status " + std::to_string(failed));
    }
}

}  // namespace
}  // namespace ortavo
