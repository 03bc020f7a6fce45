#pragma once
// The operating system's side of a serial port, kept small so that TComPort stays the same
// on every platform: ISerialSystem opens devices, ISerialDevice is one open device as the
// main thread uses it, and its LineEvents() the same device as the event thread may.
//
// Every operation raises EComPort with the code that belongs to it (listed per operation)
// and the system's error number of the call that failed.
//
// Errors inside a backend: the OS helpers below these operations (termios, termios2, the
// input watch, ...) raise nothing. They return the system's error number, 0 for success, and
// the operation that called them turns a failure into its EComPort with RaiseOnError, so
// that the code is chosen in one place: the operation the caller sees failing.

#include "link/ComTypes.h"
#include "link/EComPort.h"
#include "link/LineEventSource.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace ortavo {

// The modem status lines, all false where the line has none (a pseudo-terminal, say).
struct TModemStatus {
    bool CTS = false;
    bool DSR = false;
    bool Ring = false;
    bool RLSD = false;
};

class ISerialDevice {
public:
    virtual ~ISerialDevice() = default;

    // --- Main thread -----------------------------------------------------------------------
    virtual void SetupBuffers(const TComBuffer& buffer) = 0;     // code 9
    virtual void SetLine(const TLineSettings& line) = 0;         // code 7, whole line at once
    virtual void SetTimeouts(const TComTimeouts& timeouts) = 0;  // code 8
    virtual void Purge(bool input, bool output) = 0;             // code 5

    // Sends size bytes; gives up on the rest once timeout has passed (TDeadline::kNoLimit:
    // none). Returns the number of bytes sent.
    virtual int Write(const char* data, int size, std::chrono::milliseconds timeout) = 0;  // code 2

    virtual int ReceivedCount() = 0;                // code 10
    virtual int Read(void* buffer, int count) = 0;  // code 3; never waits

    // Every byte waiting now, read into chunk (its old contents replaced, its storage kept
    // from call to call): for the hand-over of evRxChar. A backend may stop at a bound of its
    // own when its event source tells it of the bytes left. Code 10 when the driver cannot be
    // asked, 3 when the read fails.
    virtual void TakeReceived(std::string& chunk) {
        chunk.resize(static_cast<std::size_t>(ReceivedCount()));
        if (chunk.empty())
            return;
        chunk.resize(static_cast<std::size_t>(Read(chunk.data(), static_cast<int>(chunk.size()))));
    }
    virtual void ClearErrors() = 0;          // code 10
    virtual TModemStatus ModemStatus() = 0;  // code 11

    // Blocks until count bytes are waiting or timeout has passed. Code 10.
    virtual bool WaitForReceived(int count, std::chrono::milliseconds timeout) = 0;

    // Sends a command and reads its reply of replySize bytes into reply: Write with
    // writeLimit, then, when the whole command has left, a wait of at most replyLimit for the
    // reply and its read. The reply is the command's: it is read here, before a hand-over
    // could take it, and a backend may keep the event thread from even noticing it. When the reply has not come whole by
    // the limit, what came of it is read (Got tells how much). Behind is how many more bytes
    // were there when a whole reply was seen, so that the caller need not ask the driver
    // again: a backend may read them with the reply (Trailing, in the order they came) or
    // leave them waiting; either way none is lost or told twice. Codes 2 (the write), 10
    // (the wait) and 3 (the read).
    virtual TAnswer Ask(const char* command, int size, std::chrono::milliseconds writeLimit,
                        void* reply, int replySize, std::chrono::milliseconds replyLimit) = 0;

    // What the event thread gets of this device; lives as long as the device.
    virtual ILineEventSource& LineEvents() = 0;

    // --- Closing ---------------------------------------------------------------------------
    // Puts back the line settings that the opening found (DTR and RTS too where the driver
    // tells them), as the device's destructor does before it lets the device go. Raises
    // nothing: a line that has gone away refuses them and has nothing left to give back.
    virtual void GiveLineBack() noexcept = 0;
};

class ISerialSystem {
public:
    virtual ~ISerialSystem() = default;
    // Opens the device that the port name names, exclusively. Code 1.
    virtual std::unique_ptr<ISerialDevice> Open(const std::string& portName) = 0;
};

// This platform's own serial system.
std::unique_ptr<ISerialSystem> CreatePlatformSerialSystem();

// This platform's error number for an operation on a port that has no open device (EBADF,
// ERROR_INVALID_HANDLE): what a closed port's purge and count report.
int NoDeviceError();

// Raises EComPort(code, error) when an OS helper returned an error number other than 0.
inline void RaiseOnError(TComErrorCode code, int error) {
    if (error != 0)
        throw EComPort(code, error);
}

}  // namespace ortavo
