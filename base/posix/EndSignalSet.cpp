#include "base/posix/EndSignalSet.h"

#include <algorithm>
#include <iterator>

namespace ortavo {
namespace {

constexpr int kFixedEndSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
    SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,
};

bool AtDefault(int signal) {
    struct sigaction current {};
    return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL;
}

}  // namespace

std::vector<int> EndSignalNumbers() {
    std::vector<int> numbers(std::begin(kFixedEndSignals), std::end(kFixedEndSignals));
    // The C library keeps the real-time signals below SIGRTMIN for itself (thread
    // cancellation, set*id across threads); SIGRTMIN is a function call, not a constant.
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        numbers.push_back(signal);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

sigset_t EndSignalsAtDefault() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : EndSignalNumbers())
        if (AtDefault(signal))
            sigaddset(&set, signal);
    return set;
}

}  // namespace ortavo
