#include "link/win32/Win32SerialDevice.h"

#include "link/Deadline.h"
#include "link/EComPort.h"
#include "link/win32/LineDcb.h"
#include "link/win32/Overlapped.h"

#include <algorithm>
#include <chrono>

namespace ortavo {
namespace {

// A read asks only for bytes that are waiting, so the driver ends it at once; the bound is
// there for a driver that does not.
constexpr DWORD kReadBoundMs = 1000;
// The driver ends a write at its own time-out; this much later the write is cut short here.
constexpr long long kWriteGraceMs = 1000;
// How often a wait for received bytes looks at the queue on a driver that reports old bytes
// as new arrivals.
constexpr DWORD kRecheckMs = 10;

// COMMTIMEOUTS has no room for negative values: -1 as the read interval is the one that
// stands for "all bits set".
bool TimeoutsFit(const TComTimeouts& t) {
    return t.ReadInterval >= -1 && t.ReadTotalMultiplier >= 0 && t.ReadTotalConstant >= 0 &&
           t.WriteTotalMultiplier >= 0 && t.WriteTotalConstant >= 0;
}

DWORD ReadIntervalOf(int readInterval) {
    return readInterval == -1 ? MAXDWORD : static_cast<DWORD>(readInterval);
}

}  // namespace

TWin32SerialDevice::TWin32SerialDevice(HANDLE handle)
    : handle_(handle), io_(CE_OpenFailed), events_(handle) {
    if (const int error = found_.Read(handle_.Get()))
        throw EComPort(CE_OpenFailed, error);
}

// The watching of line events ends with the device, whatever ended the event thread.
TWin32SerialDevice::~TWin32SerialDevice() {
    SetCommMask(handle_.Get(), 0);
    GiveLineBack();
}

void TWin32SerialDevice::GiveLineBack() noexcept {
    found_.Restore(handle_.Get());
}

// The size is recorded only once the driver has it, for the XON and XOFF thresholds.
void TWin32SerialDevice::SetupBuffers(const TComBuffer& buffer) {
    if (buffer.InputSize <= 0 || buffer.OutputSize <= 0)
        throw EComPort(CE_SetupComFailed, ERROR_INVALID_PARAMETER);
    if (!SetupComm(handle_.Get(), static_cast<DWORD>(buffer.InputSize),
                   static_cast<DWORD>(buffer.OutputSize)))
        throw EComPort(CE_SetupComFailed, LastError());
    inputSize_ = buffer.InputSize;
}

void TWin32SerialDevice::SetLine(const TLineSettings& line) {
    if (line.Speed() <= 0)
        throw EComPort(CE_SetStateFailed, ERROR_INVALID_PARAMETER);
    DCB dcb = DcbFor(line, inputSize_);
    if (!SetCommState(handle_.Get(), &dcb))
        throw EComPort(CE_SetStateFailed, LastError());
}

void TWin32SerialDevice::SetTimeouts(const TComTimeouts& t) {
    if (!TimeoutsFit(t))
        throw EComPort(CE_TimeoutsFailed, ERROR_INVALID_PARAMETER);
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = ReadIntervalOf(t.ReadInterval);
    timeouts.ReadTotalTimeoutMultiplier = static_cast<DWORD>(t.ReadTotalMultiplier);
    timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(t.ReadTotalConstant);
    timeouts.WriteTotalTimeoutMultiplier = static_cast<DWORD>(t.WriteTotalMultiplier);
    timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(t.WriteTotalConstant);
    if (!SetCommTimeouts(handle_.Get(), &timeouts))
        throw EComPort(CE_TimeoutsFailed, LastError());
}

void TWin32SerialDevice::Purge(bool input, bool output) {
    DWORD flags = 0;
    if (input)
        flags |= PURGE_RXCLEAR | PURGE_RXABORT;
    if (output)
        flags |= PURGE_TXCLEAR | PURGE_TXABORT;
    if (!PurgeComm(handle_.Get(), flags))
        throw EComPort(CE_PurgeFailed, LastError());
}

// The driver ends the write at its time-out and reports what it sent; should it not, the
// write is cut short a little later, and what was not sent by then is dropped as well.
int TWin32SerialDevice::Write(const char* data, int size, std::chrono::milliseconds timeout) {
    if (size <= 0)
        return 0;
    OVERLAPPED ov{};
    ov.hEvent = io_.Get();
    if (!WriteFile(handle_.Get(), data, static_cast<DWORD>(size), nullptr, &ov) &&
        GetLastError() != ERROR_IO_PENDING)
        throw EComPort(CE_WriteFailed, LastError());
    const DWORD bound =
        timeout < std::chrono::milliseconds::zero()
            ? INFINITE
            : static_cast<DWORD>(std::min<long long>(timeout.count() + kWriteGraceMs, 0x7FFFFFFFLL));
    const TOverlappedResult result = FinishOverlapped(handle_.Get(), ov, bound);
    if (result.error)
        throw EComPort(CE_WriteFailed, static_cast<int>(result.error));
    return static_cast<int>(result.moved);
}

int TWin32SerialDevice::Waiting(int failureCode) {
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(handle_.Get(), &errors, &status))
        throw EComPort(failureCode, LastError());
    return static_cast<int>(std::min<DWORD>(status.cbInQue, 0x7FFFFFFF));
}

int TWin32SerialDevice::ReceivedCount() {
    return Waiting(CE_ClearComFailed);
}

// Asks only for what is waiting: a read of an empty queue would stay pending on some
// drivers (Wine's among them) whatever the time-outs say.
int TWin32SerialDevice::Read(void* buffer, int count) {
    if (count <= 0)
        return 0;
    const int waiting = Waiting(CE_ReadFailed);
    if (waiting == 0)
        return 0;
    OVERLAPPED ov{};
    ov.hEvent = io_.Get();
    const DWORD want = static_cast<DWORD>(std::min(count, waiting));
    if (!ReadFile(handle_.Get(), buffer, want, nullptr, &ov) && GetLastError() != ERROR_IO_PENDING)
        throw EComPort(CE_ReadFailed, LastError());
    const TOverlappedResult result = FinishOverlapped(handle_.Get(), ov, kReadBoundMs);
    if (result.error)
        throw EComPort(CE_ReadFailed, static_cast<int>(result.error));
    if (result.timedOut && result.moved == 0)
        throw EComPort(CE_ReadFailed, ERROR_TIMEOUT);
    return static_cast<int>(result.moved);
}

// Reading the error state also reports the failure that ended the event thread's watching.
void TWin32SerialDevice::ClearErrors() {
    ReceivedCount();
    if (const int error = events_.LineError())
        throw EComPort(CE_ClearComFailed, error);
}

TModemStatus TWin32SerialDevice::ModemStatus() {
    DWORD lines = 0;
    if (!GetCommModemStatus(handle_.Get(), &lines))
        throw EComPort(CE_ModemStatFailed, LastError());
    return {(lines & MS_CTS_ON) != 0, (lines & MS_DSR_ON) != 0, (lines & MS_RING_ON) != 0,
            (lines & MS_RLSD_ON) != 0};
}

// Windows has no "count bytes are waiting" condition: the wait sleeps on line events (see
// TEventWait) and looks at the queue after each. The deadline is kept by the waits' own
// time-outs, never by counting sleeps of a granularity the timer decides.
bool TWin32SerialDevice::WaitForReceived(int count, std::chrono::milliseconds timeout) {
    const TDeadline deadline(std::max(timeout, std::chrono::milliseconds::zero()));
    bool staleReports = false;
    for (;;) {
        const int waiting = ReceivedCount();
        if (waiting >= count)
            return true;
        if (deadline.Over())
            return false;
        const DWORD slice = static_cast<DWORD>(deadline.LeftMs());
        // A driver that reports bytes that were there already (Wine does, for as long as
        // they wait) would make this loop spin: after such a report it looks in steps.
        if (staleReports) {
            events_.WaitForNews(std::min(slice, kRecheckMs));
            continue;
        }
        if (events_.WaitForChange(slice) && ReceivedCount() == waiting)
            staleReports = true;
    }
}

// The plain way: the write, the wait, the read. The event thread may see the reply arrive,
// but its hand-over runs only once the command's caller has returned to its loop, and by
// then the reply has been read here, so the hand-over finds nothing of it.
TAnswer TWin32SerialDevice::Ask(const char* command, int size, std::chrono::milliseconds writeLimit,
                                void* reply, int replySize, std::chrono::milliseconds replyLimit) {
    TAnswer answer;
    answer.Sent = Write(command, size, writeLimit);
    if (answer.Sent < size)
        return answer;
    const bool whole = WaitForReceived(replySize, replyLimit);
    answer.Got = Read(reply, replySize);
    if (whole)
        answer.Behind = ReceivedCount();
    return answer;
}

TLineEvents TWin32SerialDevice::WaitEvent(TComEvents mask) {
    return events_.Wait(mask);
}

void TWin32SerialDevice::StopWaiting() {
    events_.Stop();
}

void TWin32SerialDevice::DiscardAtEnd() {
    Purge(true, true);
}

}  // namespace ortavo
