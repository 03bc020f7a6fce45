#pragma once
// Answers of the kernel that a pseudo-terminal never gives, for one chosen terminal: an
// output queue that does not drain (a real line stopped by CTS or XOFF keeps the bytes the
// kernel has taken), a terminal check that fails with an error other than ENOTTY (a UART
// placeholder), modem lines (a UART's or a USB adapter's) and an input count that fails
// while the terminal is still there. Linking FakeTerminalCalls.cpp puts ioctl, tcflush,
// isatty and fstat of the whole test program in front of the C library's; every other terminal gets
// the real answers.

#include <string>
#include <sys/types.h>

namespace ortavo::test {

class FakeTerminalCalls {
public:
    // The terminal at path (followed through links) gets the fake answers from now on.
    explicit FakeTerminalCalls(const std::string& path);
    FakeTerminalCalls(const FakeTerminalCalls&) = delete;
    FakeTerminalCalls& operator=(const FakeTerminalCalls&) = delete;
    ~FakeTerminalCalls();  // every terminal gets the real answers again

    // TIOCOUTQ answers bytes for the next asks times (-1: for ever), then 0, as a line that
    // starts to move again would; an output flush empties the queue at once. From now on
    // fstat tells a serial line's device number for the terminal.
    void QueueOutput(int bytes, int asks = -1);
    // isatty fails with error.
    void FailTerminalCheck(int error);
    // From now on the terminal has modem lines, set as lines (TIOCM_* bits): TIOCMGET tells
    // them, TIOCMBIS, TIOCMBIC and TIOCMSET change DTR and RTS among them.
    void PlayModemLines(int lines);
    int ModemLines() const;
    // TIOCINQ fails with error (0: answered by the kernel again).
    void FailInputCount(int error);

    int OutputFlushes() const;  // tcflush calls that emptied the output queue
    int QueueAsks() const;      // TIOCOUTQ calls answered by the fake
    // Blocks until the fake has answered count TIOCOUTQ calls (a write is waiting for its
    // queue to drain) or timeoutMs has passed; says whether it has.
    bool WaitForQueueAsks(int count, int timeoutMs) const;
};

}  // namespace ortavo::test
