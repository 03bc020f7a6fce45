#pragma once
// One open terminal device.

#include "link/Deadline.h"
#include "link/posix/EpollWatchCalls.h"
#include "base/posix/FileDescriptor.h"
#include "link/posix/FoundLine.h"
#include "link/posix/InputWatch.h"
#include "link/SerialSystem.h"

namespace ortavo {

class TPosixSerialDevice final : public ISerialDevice, public ILineEventSource {
public:
    // fd is an open, locked terminal in non-blocking mode whose settings nothing has changed
    // yet: they are the ones given back.
    explicit TPosixSerialDevice(TFileDescriptor fd);
    ~TPosixSerialDevice() override;  // gives the line back before the descriptor goes

    void SetupBuffers(const TComBuffer& buffer) override;
    void SetLine(const TLineSettings& line) override;
    void SetTimeouts(const TComTimeouts& timeouts) override;
    void Purge(bool input, bool output) override;
    int Write(const char* data, int size, std::chrono::milliseconds timeout) override;
    int ReceivedCount() override;
    int Read(void* buffer, int count) override;
    void TakeReceived(std::string& chunk) override;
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
    int WriteUntil(const char* data, int size, const TDeadline& deadline);
    int DrainOutput(const TDeadline& deadline);
    int ReadSome(void* buffer, int count);
    bool HasTransmitter();

    TFileDescriptor fd_;
    TFoundLine found_;
    TEpollWatchCalls watchCalls_;
    TInputWatch watch_;
    // A pseudo-terminal has no transmitter: what write took is at the other side already.
    // -1 until asked.
    int hasTransmitter_ = -1;
    bool rtsToggle_ = false;
    int lineSpeed_ = 115200;  // bits per second, for the time queued bytes need
};

}  // namespace ortavo
