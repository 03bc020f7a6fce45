// Serial devices on Windows: overlapped I/O on "\\.\NAME", with the driver's own time-outs
// and line-event wait.

#include "EComPort.h"
#include "SerialSystem.h"

#include <windows.h>

#include <chrono>
#include <thread>

namespace ortavo {
namespace {

int LastError() { return static_cast<int>(GetLastError()); }

class Win32Event {
public:
    Win32Event() : handle_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~Win32Event() {
        if (handle_)
            CloseHandle(handle_);
    }
    Win32Event(const Win32Event&) = delete;
    Win32Event& operator=(const Win32Event&) = delete;
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

struct EventBit {
    TComEvent event;
    DWORD mask;
};

constexpr EventBit kEventBits[] = {
    {evRxChar, EV_RXCHAR}, {evTxEmpty, EV_TXEMPTY}, {evRxFlag, EV_RXFLAG},
    {evRing, EV_RING},     {evBreak, EV_BREAK},     {evCTS, EV_CTS},
    {evDSR, EV_DSR},       {evError, EV_ERR},       {evRLSD, EV_RLSD},
    {evRx80Full, EV_RX80FULL},
};

DWORD ToMask(TComEvents events) {
    DWORD mask = 0;
    for (const auto& bit : kEventBits)
        if (events & bit.event)
            mask |= bit.mask;
    return mask;
}

TComEvents FromMask(DWORD mask) {
    TComEvents events = 0;
    for (const auto& bit : kEventBits)
        if (mask & bit.mask)
            events |= bit.event;
    return events;
}

BYTE ParityOf(TParityBits bits) {
    switch (bits) {
        case TParityBits::prNone: return NOPARITY;
        case TParityBits::prOdd: return ODDPARITY;
        case TParityBits::prEven: return EVENPARITY;
        case TParityBits::prMark: return MARKPARITY;
        case TParityBits::prSpace: return SPACEPARITY;
    }
    return NOPARITY;
}

BYTE StopBitsOf(TStopBits bits) {
    switch (bits) {
        case TStopBits::sbOneStopBit: return ONESTOPBIT;
        case TStopBits::sbOne5StopBits: return ONE5STOPBITS;
        case TStopBits::sbTwoStopBits: return TWOSTOPBITS;
    }
    return ONESTOPBIT;
}

DWORD RtsControlOf(TRTSFlowControl rts) {
    switch (rts) {
        case TRTSFlowControl::rtsDisable: return RTS_CONTROL_DISABLE;
        case TRTSFlowControl::rtsEnable: return RTS_CONTROL_ENABLE;
        case TRTSFlowControl::rtsHandshake: return RTS_CONTROL_HANDSHAKE;
        case TRTSFlowControl::rtsToggle: return RTS_CONTROL_TOGGLE;
    }
    return RTS_CONTROL_DISABLE;
}

DWORD DtrControlOf(TDTRFlowControl dtr) {
    switch (dtr) {
        case TDTRFlowControl::dtrDisable: return DTR_CONTROL_DISABLE;
        case TDTRFlowControl::dtrEnable: return DTR_CONTROL_ENABLE;
        case TDTRFlowControl::dtrHandshake: return DTR_CONTROL_HANDSHAKE;
    }
    return DTR_CONTROL_DISABLE;
}

class Win32SerialDevice : public ISerialDevice {
public:
    explicit Win32SerialDevice(HANDLE handle) : handle_(handle) {}
    ~Win32SerialDevice() override { CloseHandle(handle_); }

    void SetupBuffers(const TComBuffer& buffer) override {
        inputSize_ = buffer.InputSize;
        if (!SetupComm(handle_, static_cast<DWORD>(buffer.InputSize),
                       static_cast<DWORD>(buffer.OutputSize)))
            throw EComPort(CE_SetupComFailed, LastError());
    }

    void SetLine(const TLineSettings& line) override {
        DCB dcb{};
        dcb.DCBlength = sizeof(dcb);
        dcb.BaudRate = static_cast<DWORD>(line.Speed());
        dcb.fBinary = TRUE;
        dcb.fParity = line.Parity.Check;
        dcb.fOutxCtsFlow = line.FlowControl.OutCTSFlow;
        dcb.fOutxDsrFlow = line.FlowControl.OutDSRFlow;
        dcb.fDtrControl = DtrControlOf(line.FlowControl.ControlDTR);
        dcb.fDsrSensitivity = line.FlowControl.DSRSensitivity;
        dcb.fTXContinueOnXoff = line.FlowControl.TxContinueOnXoff;
        dcb.fOutX = line.FlowControl.XonXoffOut;
        dcb.fInX = line.FlowControl.XonXoffIn;
        dcb.fErrorChar = line.Parity.Check && line.Parity.Replace;
        dcb.fNull = line.DiscardNull;
        dcb.fRtsControl = RtsControlOf(line.FlowControl.ControlRTS);
        dcb.fAbortOnError = FALSE;
        dcb.XonLim = static_cast<WORD>(inputSize_ / 4);
        dcb.XoffLim = static_cast<WORD>(inputSize_ / 4);
        dcb.ByteSize = static_cast<BYTE>(5 + static_cast<int>(line.DataBits));
        dcb.Parity = ParityOf(line.Parity.Bits);
        dcb.StopBits = StopBitsOf(line.StopBits);
        dcb.XonChar = static_cast<char>(line.FlowControl.XonChar);
        dcb.XoffChar = static_cast<char>(line.FlowControl.XoffChar);
        dcb.ErrorChar = static_cast<char>(line.Parity.ReplaceChar);
        dcb.EvtChar = static_cast<char>(line.EventChar);
        if (!SetCommState(handle_, &dcb))
            throw EComPort(CE_SetStateFailed, LastError());
    }

    void SetTimeouts(const TComTimeouts& t) override {
        COMMTIMEOUTS timeouts{};
        timeouts.ReadIntervalTimeout = static_cast<DWORD>(t.ReadInterval);
        timeouts.ReadTotalTimeoutMultiplier = static_cast<DWORD>(t.ReadTotalMultiplier);
        timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(t.ReadTotalConstant);
        timeouts.WriteTotalTimeoutMultiplier = static_cast<DWORD>(t.WriteTotalMultiplier);
        timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(t.WriteTotalConstant);
        if (!SetCommTimeouts(handle_, &timeouts))
            throw EComPort(CE_TimeoutsFailed, LastError());
    }

    void Purge(bool input, bool output) override {
        DWORD flags = 0;
        if (input)
            flags |= PURGE_RXCLEAR | PURGE_RXABORT;
        if (output)
            flags |= PURGE_TXCLEAR | PURGE_TXABORT;
        if (!PurgeComm(handle_, flags))
            throw EComPort(CE_PurgeFailed, LastError());
    }

    // The driver's write time-out bounds the write, so timeoutMs is not needed here.
    int Write(const char* data, int size, long long /*timeoutMs*/) override {
        return Transfer(CE_WriteFailed, [&](OVERLAPPED* ov) {
            return WriteFile(handle_, data, static_cast<DWORD>(size), nullptr, ov);
        });
    }

    int Read(void* buffer, int count) override {
        return Transfer(CE_ReadFailed, [&](OVERLAPPED* ov) {
            return ReadFile(handle_, buffer, static_cast<DWORD>(count), nullptr, ov);
        });
    }

    int ReceivedCount() override {
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(handle_, &errors, &status))
            throw EComPort(CE_ClearComFailed, LastError());
        return static_cast<int>(status.cbInQue);
    }

    void ClearErrors() override { ReceivedCount(); }

    TModemStatus ModemStatus() override {
        DWORD lines = 0;
        if (!GetCommModemStatus(handle_, &lines))
            throw EComPort(CE_ModemStatFailed, LastError());
        return {(lines & MS_CTS_ON) != 0, (lines & MS_DSR_ON) != 0, (lines & MS_RING_ON) != 0,
                (lines & MS_RLSD_ON) != 0};
    }

    // Windows reports no "n bytes waiting" condition, and the event thread owns the one
    // line-event wait a handle may have; so this wait looks at the queue in short steps.
    bool WaitForReceived(int count, int timeoutMs) override {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (ReceivedCount() >= count)
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            Sleep(2);
        }
    }

    // Line events fire on arrival only, so bytes left unread never repeat an event.
    void InputSeen(int /*unread*/) override {}

    TLineEvents WaitEvent(TComEvents mask) override {
        TLineEvents result;
        if (WaitForSingleObject(stop_.Get(), 0) == WAIT_OBJECT_0) {
            result.Stopped = true;
            return result;
        }
        if (!SetCommMask(handle_, ToMask(mask))) {
            result.LineGone = true;
            return result;
        }
        Win32Event done;
        OVERLAPPED ov{};
        ov.hEvent = done.Get();
        DWORD occurred = 0;
        if (!WaitCommEvent(handle_, &occurred, &ov)) {
            if (GetLastError() != ERROR_IO_PENDING) {
                result.LineGone = true;
                return result;
            }
            HANDLE handles[] = {done.Get(), stop_.Get()};
            const DWORD which = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
            if (which != WAIT_OBJECT_0) {
                // A mask of 0 ends the pending wait; CancelIo does not on every driver.
                SetCommMask(handle_, 0);
                DWORD ignored = 0;
                GetOverlappedResult(handle_, &ov, &ignored, TRUE);
                result.Stopped = true;
                return result;
            }
            DWORD ignored = 0;
            if (!GetOverlappedResult(handle_, &ov, &ignored, FALSE)) {
                result.LineGone = true;
                return result;
            }
        }
        result.Events = FromMask(occurred);
        return result;
    }

    void StopWaiting() override { SetEvent(stop_.Get()); }

private:
    template <typename Start>
    int Transfer(int code, Start start) {
        Win32Event done;
        OVERLAPPED ov{};
        ov.hEvent = done.Get();
        if (!start(&ov) && GetLastError() != ERROR_IO_PENDING)
            throw EComPort(code, LastError());
        DWORD moved = 0;
        if (!GetOverlappedResult(handle_, &ov, &moved, TRUE))
            throw EComPort(code, LastError());
        return static_cast<int>(moved);
    }

    HANDLE handle_;
    Win32Event stop_;
    int inputSize_ = 1024;
};

class Win32SerialSystem : public ISerialSystem {
public:
    std::unique_ptr<ISerialDevice> Open(const std::string& portName) override {
        // The "\\.\" prefix reaches COM10 and above and names such as CNCA0.
        const std::string path = "\\\\.\\" + portName;
        HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            throw EComPort(CE_OpenFailed, LastError());
        return std::make_unique<Win32SerialDevice>(handle);
    }
};

}  // namespace

std::unique_ptr<ISerialSystem> CreatePlatformSerialSystem() {
    return std::make_unique<Win32SerialSystem>();
}

}  // namespace ortavo
