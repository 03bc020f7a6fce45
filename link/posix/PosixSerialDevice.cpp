#include "link/posix/PosixSerialDevice.h"

#include "base/posix/openrules/DeviceNumber.h"
#include "link/EComPort.h"
#include "link/posix/LineTermios.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace ortavo {
namespace {

// Start bit, 8 data bits, stop bit: near enough for how long queued bytes need.
constexpr int kBitsPerByte = 10;
// What a command's reply is read with beyond its own bytes: a device that sends more than a
// reply shows it in the same read.
constexpr int kRoomBehindReply = 256;

// The most one hand-over takes; bytes beyond it have their own arrival or a look after it.
constexpr std::size_t kTakeLimit = 64 * 1024;

}  // namespace

// A failed construction runs no destructor, so the exclusive mode is taken back here; the
// line is not changed before the construction has succeeded.
TPosixSerialDevice::TPosixSerialDevice(TFileDescriptor fd)
    : fd_(std::move(fd)), watchCalls_(fd_.Get()), watch_(watchCalls_) {
    int error = found_.Read(fd_.Get());
    if (error == 0)
        error = watch_.Setup();
    if (error != 0) {
        ioctl(fd_.Get(), TIOCNXCL);
        throw EComPort(CE_OpenFailed, error);
    }
}

// The settings and the exclusive mode belong to the terminal, not to the descriptor: they
// outlive it, so both are given back while it is still there. A pseudo-terminal whose other
// side stays open would otherwise keep refusing everyone else.
TPosixSerialDevice::~TPosixSerialDevice() {
    GiveLineBack();
    ioctl(fd_.Get(), TIOCNXCL);
}

void TPosixSerialDevice::GiveLineBack() noexcept {
    found_.Restore(fd_.Get());
}

// Linux gives a terminal no driver buffer size of its own to ask for; the sizes are only
// checked.
void TPosixSerialDevice::SetupBuffers(const TComBuffer& buffer) {
    if (buffer.InputSize <= 0 || buffer.OutputSize <= 0)
        throw EComPort(CE_SetupComFailed, EINVAL);
}

void TPosixSerialDevice::SetLine(const TLineSettings& line) {
    RaiseOnError(CE_SetStateFailed, ApplyLine(fd_.Get(), line));
    rtsToggle_ = line.FlowControl.ControlRTS == TRTSFlowControl::rtsToggle;
    lineSpeed_ = line.Speed();
}

// Reads here never wait, so the only read time-outs the device can keep are the ones that
// say "return at once". Write limits are kept by Write.
void TPosixSerialDevice::SetTimeouts(const TComTimeouts& timeouts) {
    const bool readAtOnce = timeouts.ReadInterval == -1 && timeouts.ReadTotalMultiplier == 0 &&
                            timeouts.ReadTotalConstant == 0;
    if (!readAtOnce || timeouts.WriteTotalConstant < 0 || timeouts.WriteTotalMultiplier < 0)
        throw EComPort(CE_TimeoutsFailed, EINVAL);
}

void TPosixSerialDevice::Purge(bool input, bool output) {
    if (!input && !output)
        return;
    const int queue = input && output ? TCIOFLUSH : (input ? TCIFLUSH : TCOFLUSH);
    if (tcflush(fd_.Get(), queue) < 0)
        throw EComPort(CE_PurgeFailed, errno);
    if (input)
        watch_.Flushed();
}

// A UART's driver takes bytes long before they leave the line, and keeps them while output
// is stopped (CTS low, XOFF received). A write ends once its bytes have left or its limit has
// passed; what is still queued then is discarded and does not count as sent, so a command
// that times out cannot leave later, when nobody waits for its reply. Only a line with a
// transmitter is asked for its output queue (TIOCOUTQ): a pseudo-terminal hands what write
// took to its other side at once and always reports an empty queue.
int TPosixSerialDevice::Write(const char* data, int size, std::chrono::milliseconds timeout) {
    if (size <= 0)
        return 0;
    const TDeadline deadline(timeout);
    if (rtsToggle_) {
        RaiseOnError(CE_WriteFailed, SetRTS(fd_.Get(), true));
    }
    int sent = 0;
    try {
        sent = WriteUntil(data, size, deadline);
        if (HasTransmitter())
            sent -= std::min(DrainOutput(deadline), sent);
    } catch (...) {
        // The write's own failure is the one to report.
        if (rtsToggle_)
            SetRTS(fd_.Get(), false);
        throw;
    }
    if (rtsToggle_) {
        RaiseOnError(CE_WriteFailed, SetRTS(fd_.Get(), false));
    }
    return sent;
}

// Asked once per opening, at its first write: a terminal that cannot be asked is taken for a
// UART, whose queue is then asked too.
bool TPosixSerialDevice::HasTransmitter() {
    if (hasTransmitter_ < 0) {
        struct stat info {};
        hasTransmitter_ = fstat(fd_.Get(), &info) == 0 && IsPseudoTerminalSlave(info) ? 0 : 1;
    }
    return hasTransmitter_ == 1;
}

// Bytes the driver has not taken by the deadline are not sent.
int TPosixSerialDevice::WriteUntil(const char* data, int size, const TDeadline& deadline) {
    int sent = 0;
    while (sent < size) {
        const ssize_t written =
            ::write(fd_.Get(), data + sent, static_cast<std::size_t>(size - sent));
        if (written > 0) {
            sent += static_cast<int>(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno != EAGAIN)
            throw EComPort(CE_WriteFailed, errno);
        if (deadline.Over())
            break;
        pollfd fd{fd_.Get(), POLLOUT, 0};
        const int ready = poll(&fd, 1, deadline.LeftMs());
        if (ready < 0 && errno != EINTR)
            throw EComPort(CE_WriteFailed, errno);
        // A line that has gone away stays "ready"; the next write says why, or this does.
        if (ready > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fd.revents & POLLOUT))
            throw EComPort(CE_WriteFailed, EIO);
    }
    return sent;
}

// tcdrain waits for the output queue to run empty, but without a bound (a stopped line never
// empties it), and poll has no readiness for an empty queue: it can only be asked. Between
// two looks the thread sleeps about as long as the queued bytes need on the line, and twice
// as long as the last time, up to kMaxDrainLookMs, while the queue does not move (a stopped
// line). Returns the number of bytes discarded at the deadline.
int TPosixSerialDevice::DrainOutput(const TDeadline& deadline) {
    constexpr int kMaxDrainLookMs = 50;
    int sleepMs = 0;
    int last = -1;
    for (;;) {
        int pending = 0;
        if (ioctl(fd_.Get(), TIOCOUTQ, &pending) < 0)
            throw EComPort(CE_WriteFailed, errno);
        if (pending <= 0)
            return 0;
        if (deadline.Over()) {
            if (tcflush(fd_.Get(), TCOFLUSH) < 0)
                throw EComPort(CE_WriteFailed, errno);
            return pending;
        }
        const int lineMs = static_cast<int>(std::min<long long>(
            kMaxDrainLookMs, 1 + pending * kBitsPerByte * 1000LL / std::max(lineSpeed_, 1)));
        sleepMs =
            pending == last ? std::min(std::max(sleepMs * 2, lineMs), kMaxDrainLookMs) : lineMs;
        last = pending;
        const int left = deadline.LeftMs();
        // No events asked: poll returns early only when the line goes away.
        pollfd fd{fd_.Get(), 0, 0};
        const int ready = poll(&fd, 1, left < 0 ? sleepMs : std::min(sleepMs, left));
        if (ready < 0 && errno != EINTR)
            throw EComPort(CE_WriteFailed, errno);
        if (ready > 0)
            throw EComPort(CE_WriteFailed, EIO);
    }
}

int TPosixSerialDevice::ReceivedCount() {
    int count = 0;
    if (ioctl(fd_.Get(), TIOCINQ, &count) < 0)
        throw EComPort(CE_ClearComFailed, errno);
    return count;
}

int TPosixSerialDevice::Read(void* buffer, int count) {
    const int got = ReadSome(buffer, count);
    if (got > 0)
        watch_.Consumed(got);
    return got;
}

int TPosixSerialDevice::ReadSome(void* buffer, int count) {
    if (count <= 0)
        return 0;
    for (;;) {
        const ssize_t got = ::read(fd_.Get(), buffer, static_cast<std::size_t>(count));
        if (got > 0)
            return static_cast<int>(got);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            return 0;
        // A raw terminal in non-blocking mode reads 0 only once it has hung up.
        throw EComPort(CE_ReadFailed, got == 0 ? EIO : errno);
    }
}

// Reads until nothing is left rather than counting first: the count is only what the line
// discipline holds (at most 4 KiB), while a read that finds it empty first moves in what the
// driver has queued behind it, so that a flood comes in a few large chunks instead of many
// small ones, each a hand-over. A failure after some bytes ends the take with them: the next
// read meets it again, and a line that has gone away is the event thread's to tell.
void TPosixSerialDevice::TakeReceived(std::string& chunk) {
    chunk.resize(kTakeLimit);
    std::size_t got = 0;
    while (got < chunk.size()) {
        int n = 0;
        try {
            n = ReadSome(chunk.data() + got, static_cast<int>(chunk.size() - got));
        } catch (const EComPort&) {
            if (got == 0)
                throw;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    chunk.resize(got);
    if (got > 0)
        watch_.Consumed(static_cast<int>(got));
}

// Linux reports framing and parity errors in the byte stream, so there is no error state to
// clear; asking the driver for its input queue shows whether it still answers.
void TPosixSerialDevice::ClearErrors() {
    ReceivedCount();
}

TModemStatus TPosixSerialDevice::ModemStatus() {
    TModemStatus status;
    RaiseOnError(CE_ModemStatFailed,
                 ReadModemLines(fd_.Get(), status.CTS, status.DSR, status.Ring, status.RLSD));
    return status;
}

bool TPosixSerialDevice::WaitForReceived(int count, std::chrono::milliseconds timeout) {
    TInputWatch::TWaitResult result;
    RaiseOnError(CE_ClearComFailed, watch_.WaitFor(count, timeout, result));
    return result.Ready;
}

// The watch is held from before the command leaves to the end of the reply's read, so that
// a reply faster than this thread's way to its wait is the command's too (the event thread,
// woken by it then, leaves it alone), and a reply read here is never handed over: while this
// thread is asleep in its wait, the reply wakes only this thread. Each wake reads what has
// come, with room for bytes behind the reply: they go out with the answer, so that neither
// the reply nor what follows it needs a count. A command that does not leave whole gets no
// reply, and input is the event thread's again.
TAnswer TPosixSerialDevice::Ask(const char* command, int size, std::chrono::milliseconds writeLimit,
                                void* reply, int replySize, std::chrono::milliseconds replyLimit) {
    TAnswer answer;
    watch_.Hold();
    try {
        answer.Sent = Write(command, size, writeLimit);
    } catch (...) {
        watch_.Release();
        throw;
    }
    if (answer.Sent < size) {
        watch_.Release();
        return answer;
    }
    std::string room(static_cast<std::size_t>(replySize + kRoomBehindReply), '\0');
    TInputWatch::TReadResult result;
    if (const int error = watch_.ReadFor(room.data(), replySize, static_cast<int>(room.size()),
                                         replyLimit, result))
        throw EComPort(result.ReadFailed ? CE_ReadFailed : CE_ClearComFailed, error);
    answer.Got = std::min(result.Got, replySize);
    std::copy_n(room.data(), answer.Got, static_cast<char*>(reply));
    if (result.Got > replySize)
        answer.Trailing = room.substr(static_cast<std::size_t>(replySize),
                                      static_cast<std::size_t>(result.Got - replySize));
    answer.Behind = static_cast<int>(answer.Trailing.size());
    return answer;
}

TLineEvents TPosixSerialDevice::WaitEvent(TComEvents mask) {
    return watch_.Wait(mask);
}

void TPosixSerialDevice::StopWaiting() {
    watch_.Stop();
}

void TPosixSerialDevice::DiscardAtEnd() {
    Purge(true, true);
}

}  // namespace ortavo
