/*
 * Bounds flock's wait by giving WaitForLock a non-blocking attempt and errno values for its codes.
 */
#include "inifile/posix/FileLock.h"

#include <cerrno>
#include <sys/file.h>

namespace ortavo {

int LockFile(int fd, TFileLockKind kind, std::chrono::milliseconds wait, ILockWaitHook* hook) {
    const int operation = (kind == TFileLockKind::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    return WaitForLock(
        [fd, operation] {
            // EINTR is retried at once, because WaitForLock would return it as a final error.
            while (::flock(fd, operation) != 0)
                if (errno != EINTR)
                    return errno;
            return 0;
        },
        std::chrono::steady_clock::now() + wait, hook, {EWOULDBLOCK, ETIMEDOUT, ECANCELED});
}

}  // namespace ortavo
