#pragma once
// The signals that end a run from outside: Ctrl+C in the terminal that started the window
// (SIGINT), Ctrl+\ (SIGQUIT), a kill (SIGTERM), a closed terminal or session (SIGHUP), and
// every other signal whose default action ends the process, SIGUSR1 and SIGALRM say
// (EndSignalSet.h lists them). Left to their default action they kill the process with the
// port open, and a line set raw for the device (a login line, say) stays raw; the application
// takes them instead and ends as "Exit" does.
//
// Nothing runs in a signal handler: the signals are blocked in every thread and read from a
// descriptor that the GUI thread watches. Blocking is done once, by Hold(), before any thread
// exists, since a thread inherits the mask of the thread that starts it; a thread that had
// them unblocked would take the default action for the whole process. A signal that the
// program was started with ignored (nohup for SIGHUP, a script's background job for SIGINT)
// stays ignored, as it would without this.
//
// On Windows nothing is taken: a window program has no console whose Ctrl+C could reach it.

#include <functional>
#include <memory>

namespace ortavo {

class TEndSignals {
public:
    using TOnSignal = std::function<void(int signal)>;

    // Blocks the end signals that are not ignored. Call it first thing in main, before
    // anything starts a thread (Qt's application object does). Raises std::system_error when
    // the mask cannot be set.
    static void Hold();

    // Watches the held signals from the GUI thread, once the application object exists;
    // onSignal gets the first that comes, from the event loop, and no later one. A signal
    // that came before is taken at the first pass of the loop. Watches nothing when Hold()
    // was not called. Raises std::system_error when the descriptor cannot be made.
    explicit TEndSignals(TOnSignal onSignal);
    TEndSignals(const TEndSignals&) = delete;
    TEndSignals& operator=(const TEndSignals&) = delete;
    ~TEndSignals();

    // The conventional exit status of a run ended by signal: 128 + its number, as a shell
    // reports a process that the signal killed.
    static int ExitStatus(int signal) { return 128 + signal; }

private:
    struct TWatch;
    std::unique_ptr<TWatch> watch_;
};

}  // namespace ortavo
