#include "PosixSerialDevice.h"

#include "EComPort.h"
#include "LineTermios.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace ortavo {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until deadline, at least 0; -1 (no limit) when timeoutMs < 0.
class TDeadline {
public:
    explicit TDeadline(long long timeoutMs)
        : unlimited_(timeoutMs < 0), end_(Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0LL))) {}

    int LeftMs() const {
        if (unlimited_)
            return -1;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
        return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
    }
    bool Over() const { return LeftMs() == 0; }

private:
    bool unlimited_;
    Clock::time_point end_;
};

}  // namespace

TPosixSerialDevice::TPosixSerialDevice(TFileDescriptor fd) : fd_(std::move(fd)), watch_(fd_.Get()) {}

// The exclusive mode belongs to the terminal, not to the descriptor: a pseudo-terminal whose
// other side stays open would keep refusing everyone else.
TPosixSerialDevice::~TPosixSerialDevice() {
    ioctl(fd_.Get(), TIOCNXCL);
}

// Linux gives a terminal no driver buffer size of its own to ask for; the sizes are only
// checked.
void TPosixSerialDevice::SetupBuffers(const TComBuffer& buffer) {
    if (buffer.InputSize <= 0 || buffer.OutputSize <= 0)
        throw EComPort(CE_SetupComFailed, EINVAL);
}

void TPosixSerialDevice::SetLine(const TLineSettings& line) {
    watch_.ChangeTermios([&](int readMinimum) { ApplyLine(fd_.Get(), line, readMinimum); });
    rtsToggle_ = line.FlowControl.ControlRTS == TRTSFlowControl::rtsToggle;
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
        watch_.Consumed();
}

int TPosixSerialDevice::Write(const char* data, int size, long long timeoutMs) {
    if (size <= 0)
        return 0;
    if (!rtsToggle_)
        return WriteUntil(data, size, timeoutMs);
    if (const int error = SetRTS(fd_.Get(), true))
        throw EComPort(CE_WriteFailed, error);
    const TDeadline deadline(timeoutMs);
    int sent = 0;
    try {
        sent = WriteUntil(data, size, timeoutMs);
    } catch (...) {
        // The write's own failure is the one to report.
        SetRTS(fd_.Get(), false);
        throw;
    }
    WaitSent(deadline.LeftMs());
    if (const int error = SetRTS(fd_.Get(), false))
        throw EComPort(CE_WriteFailed, error);
    return sent;
}

// Bytes the driver has not taken by the deadline are not sent.
int TPosixSerialDevice::WriteUntil(const char* data, int size, long long timeoutMs) {
    const TDeadline deadline(timeoutMs);
    int sent = 0;
    while (sent < size) {
        const ssize_t written = ::write(fd_.Get(), data + sent, static_cast<std::size_t>(size - sent));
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

// For rtsToggle RTS must stay up until the last bit has left; the driver can only be asked,
// so it is asked every millisecond, within the write's own limit.
void TPosixSerialDevice::WaitSent(long long timeoutMs) {
    const TDeadline deadline(timeoutMs);
    for (;;) {
        int pending = 0;
        if (ioctl(fd_.Get(), TIOCOUTQ, &pending) < 0 || pending == 0 || deadline.Over())
            return;
        poll(nullptr, 0, 1);
    }
}

int TPosixSerialDevice::ReceivedCount() {
    int count = 0;
    if (ioctl(fd_.Get(), TIOCINQ, &count) < 0)
        throw EComPort(CE_ClearComFailed, errno);
    return count;
}

int TPosixSerialDevice::Read(void* buffer, int count) {
    if (count <= 0)
        return 0;
    for (;;) {
        const ssize_t got = ::read(fd_.Get(), buffer, static_cast<std::size_t>(count));
        if (got > 0) {
            watch_.Consumed();
            return static_cast<int>(got);
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            return 0;
        // A raw terminal in non-blocking mode reads 0 only once it has hung up.
        throw EComPort(CE_ReadFailed, got == 0 ? EIO : errno);
    }
}

// Linux reports framing and parity errors in the byte stream, so there is no error state to
// clear; asking the driver for its input queue shows whether it still answers.
void TPosixSerialDevice::ClearErrors() {
    ReceivedCount();
}

TModemStatus TPosixSerialDevice::ModemStatus() {
    TModemStatus status;
    if (const int error = ReadModemLines(fd_.Get(), status.CTS, status.DSR, status.Ring, status.RLSD))
        throw EComPort(CE_ModemStatFailed, error);
    return status;
}

bool TPosixSerialDevice::WaitForReceived(int count, int timeoutMs) {
    return watch_.WaitFor(count, timeoutMs);
}

void TPosixSerialDevice::InputSeen(int unread) {
    watch_.Seen(unread);
}

TLineEvents TPosixSerialDevice::WaitEvent(TComEvents mask) {
    return watch_.Wait(mask);
}

void TPosixSerialDevice::StopWaiting() {
    watch_.Stop();
}

}  // namespace ortavo
