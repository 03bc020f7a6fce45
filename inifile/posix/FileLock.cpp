#include "FileLock.h"

#include "FileDescriptor.h"
#include "LockWait.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>

namespace ortavo {

int LockFile(int fd, TFileLockKind kind, std::chrono::milliseconds wait) {
    const int operation = kind == TFileLockKind::Exclusive ? LOCK_EX : LOCK_SH;
    if (::flock(fd, operation | LOCK_NB) == 0)
        return 0;
    if (errno != EWOULDBLOCK)
        return errno;
    // A duplicate shares the open file, and so the lock it gets, but can outlive fd.
    auto copy = std::make_shared<TFileDescriptor>(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!copy->Valid())
        return errno;
    return WaitForLock(
        [copy, operation] {
            while (::flock(copy->Get(), operation) != 0)
                if (errno != EINTR)
                    return errno;
            return 0;
        },
        [copy] { ::flock(copy->Get(), LOCK_UN); }, wait, ETIMEDOUT);
}

}  // namespace ortavo
