#pragma once
// One open terminal device.

#include "Deadline.h"
#include "FileDescriptor.h"
#include "FoundLine.h"
#include "InputWatch.h"
#include "SerialSystem.h"

namespace ortavo {

class TPosixSerialDevice final : public ISerialDevice {
public:
    // fd is an open, locked terminal in non-blocking mode whose settings nothing has changed
    // yet: they are the ones given back.
    explicit TPosixSerialDevice(TFileDescriptor fd);
    ~TPosixSerialDevice() override;  // gives the line back before the descriptor goes

    void SetupBuffers(const TComBuffer& buffer) override;
    void SetLine(const TLineSettings& line) override;
    void SetTimeouts(const TComTimeouts& timeouts) override;
    void Purge(bool input, bool output) override;
    int Write(const char* data, int size, long long timeoutMs) override;
    int ReceivedCount() override;
    int Read(void* buffer, int count) override;
    void ClearErrors() override;
    TModemStatus ModemStatus() override;
    bool WaitForReceived(int count, int timeoutMs) override;
    bool ReadWhenWaiting(void* buffer, int count, int timeoutMs) override;
    TLineEvents WaitEvent(TComEvents mask) override;
    void StopWaiting() override;
    void GiveLineBack() noexcept override;

private:
    int WriteUntil(const char* data, int size, const TDeadline& deadline);
    int DrainOutput(const TDeadline& deadline);

    TFileDescriptor fd_;
    TFoundLine found_;
    TInputWatch watch_;
    bool rtsToggle_ = false;
    int lineSpeed_ = 115200;  // bits per second, for the time queued bytes need
};

}  // namespace ortavo
