#pragma once
// One open serial device, used with overlapped I/O and the driver's own time-outs.

#include "link/win32/EventWait.h"
#include "link/win32/FoundLine.h"
#include "link/SerialSystem.h"
#include "link/win32/Win32Event.h"
#include "base/win32/Win32Handle.h"

#include <windows.h>

namespace ortavo {

class TWin32SerialDevice final : public ISerialDevice, public ILineEventSource {
public:
    // handle is an open device in overlapped mode whose state nothing has changed yet: it is
    // the one given back. The device closes it, also when this raises (code 1: the state
    // cannot be read, or the system has no events to give).
    explicit TWin32SerialDevice(HANDLE handle);
    ~TWin32SerialDevice() override;  // gives the line back before the handle goes

    void SetupBuffers(const TComBuffer& buffer) override;
    void SetLine(const TLineSettings& line) override;
    void SetTimeouts(const TComTimeouts& timeouts) override;
    void Purge(bool input, bool output) override;
    int Write(const char* data, int size, std::chrono::milliseconds timeout) override;
    int ReceivedCount() override;
    int Read(void* buffer, int count) override;
    void ClearErrors() override;
    TModemStatus ModemStatus() override;
    bool WaitForReceived(int count, std::chrono::milliseconds timeout) override;
    TAnswer Ask(const char* command, int size, std::chrono::milliseconds writeLimit,
                void* reply, int replySize, std::chrono::milliseconds replyLimit) override;
    void GiveLineBack() noexcept override;
    ILineEventSource& LineEvents() override { return *this; }

    TLineEvents WaitEvent(TComEvents mask) override;
    void StopWaiting() override;
    void DiscardAtEnd() override;

private:
    int Waiting(int failureCode);

    TWin32Handle handle_;  // first: closed last, and also when a later member fails
    TFoundLine found_;     // given back while the handle is still there
    TWin32Event io_;       // the main thread's reads and writes, one at a time
    TEventWait events_;
    int inputSize_ = 1024;
};

}  // namespace ortavo
