#pragma once
// Advisory whole-file locks (flock) between the loads and stores of a settings file, which
// may run in several processes at once.

#include "inifile/LockWait.h"

#include <chrono>

namespace ortavo {

enum class TFileLockKind { Shared, Exclusive };

// Locks the open file of fd, waiting at most wait while another holds a lock that conflicts
// (WaitForLock: tried at intervals, the hook passing the time between). The lock belongs to
// the open file, not to fd: it ends with the last descriptor of it. Returns 0, ETIMEDOUT when
// the wait ran out, ECANCELED when the hook gave it up, or flock's own errno; on any but 0
// nothing is locked and nothing goes on waiting.
int LockFile(int fd, TFileLockKind kind, std::chrono::milliseconds wait,
             ILockWaitHook* hook = nullptr);

}  // namespace ortavo
