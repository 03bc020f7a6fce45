#include "Win32SerialDevice.h"

#include "EComPort.h"
#include "LineDcb.h"
#include "Win32Event.h"

#include <chrono>

namespace ortavo {

TWin32SerialDevice::TWin32SerialDevice(HANDLE handle) : handle_(handle), events_(handle) {}

TWin32SerialDevice::~TWin32SerialDevice() {
    CloseHandle(handle_);
}

void TWin32SerialDevice::SetupBuffers(const TComBuffer& buffer) {
    inputSize_ = buffer.InputSize;
    if (!SetupComm(handle_, static_cast<DWORD>(buffer.InputSize), static_cast<DWORD>(buffer.OutputSize)))
        throw EComPort(CE_SetupComFailed, LastError());
}

void TWin32SerialDevice::SetLine(const TLineSettings& line) {
    DCB dcb = DcbFor(line, inputSize_);
    if (!SetCommState(handle_, &dcb))
        throw EComPort(CE_SetStateFailed, LastError());
}

void TWin32SerialDevice::SetTimeouts(const TComTimeouts& t) {
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = static_cast<DWORD>(t.ReadInterval);
    timeouts.ReadTotalTimeoutMultiplier = static_cast<DWORD>(t.ReadTotalMultiplier);
    timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(t.ReadTotalConstant);
    timeouts.WriteTotalTimeoutMultiplier = static_cast<DWORD>(t.WriteTotalMultiplier);
    timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(t.WriteTotalConstant);
    if (!SetCommTimeouts(handle_, &timeouts))
        throw EComPort(CE_TimeoutsFailed, LastError());
}

void TWin32SerialDevice::Purge(bool input, bool output) {
    DWORD flags = 0;
    if (input)
        flags |= PURGE_RXCLEAR | PURGE_RXABORT;
    if (output)
        flags |= PURGE_TXCLEAR | PURGE_TXABORT;
    if (!PurgeComm(handle_, flags))
        throw EComPort(CE_PurgeFailed, LastError());
}

// The driver's write time-out bounds the write, so timeoutMs is not needed here.
int TWin32SerialDevice::Write(const char* data, int size, long long /*timeoutMs*/) {
    return Transfer(CE_WriteFailed, [&](OVERLAPPED* ov) {
        return WriteFile(handle_, data, static_cast<DWORD>(size), nullptr, ov);
    });
}

int TWin32SerialDevice::Read(void* buffer, int count) {
    return Transfer(CE_ReadFailed, [&](OVERLAPPED* ov) {
        return ReadFile(handle_, buffer, static_cast<DWORD>(count), nullptr, ov);
    });
}

template <typename Start>
int TWin32SerialDevice::Transfer(int code, Start start) {
    TWin32Event done;
    OVERLAPPED ov{};
    ov.hEvent = done.Get();
    if (!start(&ov) && GetLastError() != ERROR_IO_PENDING)
        throw EComPort(code, LastError());
    DWORD moved = 0;
    if (!GetOverlappedResult(handle_, &ov, &moved, TRUE))
        throw EComPort(code, LastError());
    return static_cast<int>(moved);
}

int TWin32SerialDevice::ReceivedCount() {
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(handle_, &errors, &status))
        throw EComPort(CE_ClearComFailed, LastError());
    return static_cast<int>(status.cbInQue);
}

// Line events fire on arrival only, so bytes left unread never repeat an event.
std::string TWin32SerialDevice::TakeReceived() {
    std::string chunk(static_cast<std::size_t>(ReceivedCount()), '\0');
    if (chunk.empty())
        return chunk;
    chunk.resize(static_cast<std::size_t>(Read(chunk.data(), static_cast<int>(chunk.size()))));
    return chunk;
}

void TWin32SerialDevice::ClearErrors() {
    ReceivedCount();
}

TModemStatus TWin32SerialDevice::ModemStatus() {
    DWORD lines = 0;
    if (!GetCommModemStatus(handle_, &lines))
        throw EComPort(CE_ModemStatFailed, LastError());
    return {(lines & MS_CTS_ON) != 0, (lines & MS_DSR_ON) != 0, (lines & MS_RING_ON) != 0,
            (lines & MS_RLSD_ON) != 0};
}

// Windows reports no "n bytes waiting" condition, and the event thread owns the one
// line-event wait a handle may have; so this wait looks at the queue in short steps.
bool TWin32SerialDevice::WaitForReceived(int count, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (ReceivedCount() >= count)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        Sleep(2);
    }
}

TLineEvents TWin32SerialDevice::WaitEvent(TComEvents mask) {
    return events_.Wait(mask);
}

void TWin32SerialDevice::StopWaiting() {
    events_.Stop();
}

}  // namespace ortavo
