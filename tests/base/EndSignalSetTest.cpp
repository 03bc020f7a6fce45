// The end signals that the programs take: all signals that end a process by default, told
// by the kernel itself in a child, but for the faults of the process's own.

#include "base/posix/EndSignalSet.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

namespace ortavo {
namespace {

// Whether the signal ends a process at its default action: a child that waits for a byte is
// sent the signal, then the byte. A signal that ends it has ended it before the read returns
// to the child (its delivery comes first); one that is ignored lets the child read and exit;
// one that stops it is seen as the stop.
bool EndsByDefault(int signal) {
    int ready[2];
    int go[2];
    if (pipe(ready) != 0 || pipe(go) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (child == 0) {
        prctl(PR_SET_DUMPABLE, 0);  // no core file from SIGQUIT and its kind
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        sigaction(signal, &byDefault, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        char byte = 'r';
        if (write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1)
            _exit(2);
        _exit(0);
    }
    char byte = 0;
    const bool started = read(ready[0], &byte, 1) == 1;
    kill(child, signal);
    byte = 'g';
    [[maybe_unused]] const ssize_t sent = write(go[1], &byte, 1);
    int status = 0;
    waitpid(child, &status, WUNTRACED);
    if (WIFSTOPPED(status)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        status = 0;
    }
    for (const int fd : {ready[0], ready[1], go[0], go[1]})
        close(fd);
    if (!started)
        throw std::runtime_error("the child did not start");
    return WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

TEST(EndSignalSet, AllThatEndAProcessByDefaultButItsOwnFaults) {
    // A fault is delivered even when blocked; SIGABRT is the program's own abort; SIGKILL
    // cannot be taken.
    const std::set<int> notTaken = {SIGKILL, SIGSEGV, SIGBUS, SIGILL,
                                    SIGFPE,  SIGTRAP, SIGSYS, SIGABRT};
    std::vector<int> expected;
    for (int signal = 1; signal <= SIGRTMAX; ++signal) {
        // The real-time signals below SIGRTMIN are the C library's own.
        if (signal > 31 && signal < SIGRTMIN)
            continue;
        if (!notTaken.contains(signal) && EndsByDefault(signal))
            expected.push_back(signal);
    }
    EXPECT_EQ(EndSignalNumbers(), expected);
}

// What the program was started with ignored, and a signal that has a handler, stay as they
// were: blocking them would hand them to the signal descriptor.
TEST(EndSignalSet, AtDefaultLeavesOutIgnoredAndHandledOnes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction handle {};
    handle.sa_handler = [](int) {};
    struct sigaction hangUp {};
    struct sigaction user1 {};
    ASSERT_EQ(sigaction(SIGHUP, &ignore, &hangUp), 0);
    ASSERT_EQ(sigaction(SIGUSR1, &handle, &user1), 0);
    const sigset_t set = EndSignalsAtDefault();
    sigaction(SIGHUP, &hangUp, nullptr);
    sigaction(SIGUSR1, &user1, nullptr);

    EXPECT_FALSE(sigismember(&set, SIGHUP));
    EXPECT_FALSE(sigismember(&set, SIGUSR1));
    for (const int signal : {SIGINT, SIGTERM, SIGQUIT, SIGUSR2, SIGALRM, SIGRTMIN, SIGRTMAX})
        EXPECT_TRUE(sigismember(&set, signal)) << sigabbrev_np(signal);
}

}  // namespace
}  // namespace ortavo
