#pragma once
// Advisory whole-file locks (flock) between the loads and stores of a settings file, which
// may run in several processes at once.

#include <chrono>

namespace ortavo {

enum class TFileLockKind { Shared, Exclusive };

// Locks the open file of fd, waiting at most wait while another holds a lock that conflicts.
// The lock belongs to the open file, not to fd: it ends with the last descriptor of it.
// Returns 0, ETIMEDOUT when the wait ran out, or flock's own errno. After ETIMEDOUT the open
// file is to be closed, not locked again: the wait goes on in the background, and when it
// gets the lock after all it gives it back at once, whoever holds it by then.
int LockFile(int fd, TFileLockKind kind, std::chrono::milliseconds wait);

}  // namespace ortavo
