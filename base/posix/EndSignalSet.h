#pragma once
// The signals that end a run from outside and that a program holding a serial line takes
// itself, so that it closes the port (which gives the line's settings back) before it ends:
// every catchable signal whose default action ends the process, except those that report a
// fault of the process itself.
//
// Left out, and so left to their default action:
// - SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS: a fault of the thread that ran into it.
//   The kernel delivers such a signal even when it is blocked, and after one the process is
//   in no state to run anything.
// - SIGABRT: abort() and std::terminate; it unblocks the signal itself, and a run that has
//   aborted should leave its core behind rather than go on closing things.
// Taken: SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGSTKFLT,
// SIGIO, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPWR and the real-time signals SIGRTMIN to
// SIGRTMAX. SIGXCPU and SIGXFSZ are the CPU and file size limits' requests to end; a write
// past the file size limit fails with EFBIG whether or not the signal is taken, so the
// program still tells the failed write.

#include <signal.h>

#include <vector>

namespace ortavo {

// The signals above, in rising order of their numbers.
std::vector<int> EndSignalNumbers();

// Those of them that are left to their default action now: the ones to block and read from
// a signalfd. A signal that the program was started with ignored (nohup's SIGHUP, SIGINT in
// a script's background job, SIGPIPE that a program ignores to see its write errors) stays
// ignored, since a blocked signal reaches the signalfd even when its action is to ignore it;
// one that has a handler keeps it.
sigset_t EndSignalsAtDefault();

}  // namespace ortavo
