/*
 * Puts ioctl, fstat, tcflush and isatty in front of the C library's, so that one chosen terminal
 * can act as a serial line or fail on request. A FakeTerminalCalls object picks the terminal by
 * device number and sets the answers; the four calls look them up, from any thread, in one state
 * behind a mutex. What is not played goes to the real function, found through dlsym.
 */
#include "tests/link/posix/FakeTerminalCalls.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <dlfcn.h>
#include <mutex>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace ortavo::test {
namespace {

struct FakeState {
    std::mutex mutex;
    std::condition_variable asked;
    bool active = false;
    // Matching by device number rather than descriptor covers every descriptor open on the
    // terminal, including ones opened later.
    dev_t device = 0;
    int queued = 0;
    // Asks still answered with the queue as set; the one after them finds it empty. Negative keeps
    // the queue until a flush.
    int asksLeft = -1;
    bool queuePlayed = false;
    int isattyError = 0;
    bool modemLines = false;
    int lines = 0;
    int inputCountError = 0;
    int flushes = 0;
    int asks = 0;
};

FakeState& State() {
    // Built at first use, so a replaced call made during another unit's static initialisation
    // finds it ready.
    static FakeState state;
    return state;
}

template <typename Fn>
Fn Real(const char* name) {
    // RTLD_NEXT skips the definition in this program; an ordinary lookup would find the
    // replacement again and recurse without end.
    void* const symbol = dlsym(RTLD_NEXT, name);
    // The replaced calls are noexcept, so this exception ends the program instead of reaching a
    // caller.
    if (!symbol)
        throw std::runtime_error(std::string("no real ") + name);
    return reinterpret_cast<Fn>(symbol);
}

// IsFaked runs with the mutex held and must come here: the replaced fstat would lock that mutex
// again, and could report the played device number instead of the real one.
int RealFstat(int fd, struct stat* info) {
    using Fn = int (*)(int, struct stat*);
    static const Fn real = Real<Fn>("fstat");
    return real(fd, info);
}

// Whether fd is the chosen terminal; the lock is held by the caller.
bool IsFaked(const FakeState& state, int fd) {
    struct stat info {};
    return state.active && RealFstat(fd, &info) == 0 && S_ISCHR(info.st_mode) &&
           info.st_rdev == state.device;
}

// A line with an output queue is a serial line, not the pseudo-terminal it is played on: a
// port asks a pseudo-terminal for no queue.
void PlaySerialLine(struct stat* info) {
    FakeState& state = State();
    std::lock_guard lock(state.mutex);
    if (state.active && state.queuePlayed && S_ISCHR(info->st_mode) &&
        info->st_rdev == state.device)
        info->st_rdev = makedev(188, 0);  // a USB serial adapter's
}

// The queue's answer for fd, or false when the kernel is to answer.
bool FakeQueue(int fd, int* answer) {
    FakeState& state = State();
    std::lock_guard lock(state.mutex);
    if (!IsFaked(state, fd))
        return false;
    ++state.asks;
    state.asked.notify_all();
    // With QueueOutput(10, 2), three asks answer 10, 10 and 0.
    if (state.asksLeft == 0)
        state.queued = 0;
    else if (state.asksLeft > 0)
        --state.asksLeft;
    *answer = state.queued;
    return true;
}

void NoteFlush(int fd, int queue) {
    // TCIFLUSH drops input only, so the played output queue stays.
    if (queue != TCOFLUSH && queue != TCIOFLUSH)
        return;
    FakeState& state = State();
    std::lock_guard lock(state.mutex);
    if (!IsFaked(state, fd))
        return;
    state.queued = 0;
    ++state.flushes;
}

// The answer to a modem-line request for fd, or false when the kernel is to answer.
bool FakeModemLines(int fd, unsigned long request, int* argument) {
    FakeState& state = State();
    std::lock_guard lock(state.mutex);
    if (!state.modemLines || !IsFaked(state, fd))
        return false;
    // The program drives only DTR and RTS. The other lines, such as CTS, belong to the device and
    // keep their played values: with CTS and DTR up, a TIOCMSET of RTS leaves CTS and RTS.
    constexpr int kSettable = TIOCM_DTR | TIOCM_RTS;
    switch (request) {
        case TIOCMGET: *argument = state.lines; return true;
        case TIOCMBIS: state.lines |= *argument & kSettable; return true;
        case TIOCMBIC: state.lines &= ~(*argument & kSettable); return true;
        case TIOCMSET:
            state.lines = (state.lines & ~kSettable) | (*argument & kSettable);
            return true;
        // Every ioctl request passes through here, and for others the argument may not point to an
        // int, so it is not read.
        default: return false;
    }
}

// Gives the errno value to fail with, or 0 when the kernel is to answer.
int FakeInputCountError(int fd) {
    FakeState& state = State();
    std::lock_guard lock(state.mutex);
    return IsFaked(state, fd) ? state.inputCountError : 0;
}

int FakeIsattyError(int fd) {
    FakeState& state = State();
    std::lock_guard lock(state.mutex);
    return IsFaked(state, fd) ? state.isattyError : 0;
}

}  // namespace

FakeTerminalCalls::FakeTerminalCalls(const std::string& path) {
    struct stat info {};
    // stat follows links, so a path that links to the terminal selects the terminal itself.
    if (stat(path.c_str(), &info) < 0 || !S_ISCHR(info.st_mode))
        throw std::runtime_error("no terminal at " + path);
    FakeState& state = State();
    // All objects share the one state: a second one alive at the same time would take over from
    // the first, and the end of either stops the playing.
    std::lock_guard lock(state.mutex);
    state.active = true;
    state.device = info.st_rdev;
    state.queued = 0;
    state.asksLeft = -1;
    state.isattyError = 0;
    state.modemLines = false;
    state.lines = 0;
    state.inputCountError = 0;
    state.flushes = 0;
    state.asks = 0;
}

FakeTerminalCalls::~FakeTerminalCalls() {
    FakeState& state = State();
    std::lock_guard lock(state.mutex);
    state.active = false;
}

// Call it before the code under test looks at the device with fstat, since this is what makes
// fstat report a serial line.
void FakeTerminalCalls::QueueOutput(int bytes, int asks) {
    FakeState& state = State();
    std::lock_guard lock(state.mutex);
    state.queued = bytes;
    state.asksLeft = asks;
    state.queuePlayed = true;
}

void FakeTerminalCalls::FailTerminalCheck(int error) {
    FakeState& state = State();
    std::lock_guard lock(state.mutex);
    state.isattyError = error;
}

void FakeTerminalCalls::PlayModemLines(int lines) {
    FakeState& state = State();
    std::lock_guard lock(state.mutex);
    state.modemLines = true;
    state.lines = lines;
}

// Shows what the program has done to DTR and RTS since PlayModemLines set the lines.
int FakeTerminalCalls::ModemLines() const {
    FakeState& state = State();
    std::lock_guard lock(state.mutex);
    return state.lines;
}

void FakeTerminalCalls::FailInputCount(int error) {
    FakeState& state = State();
    std::lock_guard lock(state.mutex);
    state.inputCountError = error;
}

int FakeTerminalCalls::OutputFlushes() const {
    FakeState& state = State();
    std::lock_guard lock(state.mutex);
    return state.flushes;
}

int FakeTerminalCalls::QueueAsks() const {
    FakeState& state = State();
    std::lock_guard lock(state.mutex);
    return state.asks;
}

// The count runs from the object's construction, so asks made before this call count too. Waiting
// releases the mutex, which lets another thread's ioctl add its ask; false means the time ran out.
bool FakeTerminalCalls::WaitForQueueAsks(int count, int timeoutMs) const {
    FakeState& state = State();
    std::unique_lock lock(state.mutex);
    return state.asked.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [&] { return state.asks >= count; });
}

}  // namespace ortavo::test

// --- The calls themselves, in front of the C library's ------------------------------------

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list args;
    va_start(args, request);
    void* const argument = va_arg(args, void*);
    va_end(args);
    // On the chosen terminal the kernel is never asked for the output queue, even if none was set:
    // the answer is then 0.
    if (request == TIOCOUTQ && ortavo::test::FakeQueue(fd, static_cast<int*>(argument)))
        return 0;
    if (ortavo::test::FakeModemLines(fd, request, static_cast<int*>(argument)))
        return 0;
    if (request == TIOCINQ) {
        if (const int error = ortavo::test::FakeInputCountError(fd)) {
            errno = error;
            return -1;
        }
    }
    using Fn = int (*)(int, unsigned long, ...);
    static const Fn real = ortavo::test::Real<Fn>("ioctl");
    return real(fd, request, argument);
}

extern "C" int fstat(int fd, struct stat* info) noexcept {
    const int result = ortavo::test::RealFstat(fd, info);
    // After a failure info holds no result to alter.
    if (result == 0)
        ortavo::test::PlaySerialLine(info);
    return result;
}

extern "C" int tcflush(int fd, int queue) noexcept {
    using Fn = int (*)(int, int);
    static const Fn real = ortavo::test::Real<Fn>("tcflush");
    // The real flush still runs, and only one that succeeded empties the played queue and is
    // counted.
    const int result = real(fd, queue);
    if (result == 0)
        ortavo::test::NoteFlush(fd, queue);
    return result;
}

extern "C" int isatty(int fd) noexcept {
    if (const int error = ortavo::test::FakeIsattyError(fd)) {
        // Set after the lookup, whose own fstat could otherwise overwrite errno.
        errno = error;
        return 0;
    }
    using Fn = int (*)(int);
    static const Fn real = ortavo::test::Real<Fn>("isatty");
    return real(fd);
}
