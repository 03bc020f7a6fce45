#pragma once
// The serial port component: line settings, opening and closing, reading and writing, and
// the event thread (TEventThread) whose line events reach the main thread through a
// THandOver.
//
// Every operation is called on the main thread, the thread that made the port: the others
// raise std::logic_error. Failures raise EComPort.

#include "ComTypes.h"
#include "ReplyDebt.h"

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ortavo {

class THandOver;
class TComLink;
class TEventThread;
class ISerialDevice;
class ISerialSystem;

class TComPort {
public:
    // handOver carries the event thread's line events to the main thread and must outlive
    // the port. system opens devices; nullptr selects this platform's own.
    explicit TComPort(THandOver& handOver, ISerialSystem* system = nullptr);
    TComPort(const TComPort&) = delete;
    TComPort& operator=(const TComPort&) = delete;
    // Closes the port if it is open and tells registered links that it is gone.
    ~TComPort();

    // --- Opening and closing -------------------------------------------------------------
    // False also once the event thread has handed over that the line went away: the port
    // then closes itself, so that the next opening opens the device again.
    bool Connected() const { return connected_; }
    void SetConnected(bool value);
    void Open();  // nothing if open already
    // Nothing if closed already. Raises std::logic_error inside this port's own hand-over (a
    // link's RxBuf), as a change of Port on an open port does.
    void Close();

    // --- Data ------------------------------------------------------------------------------
    void PurgeBuffers(bool input, bool output);
    int WriteText(std::string_view text);
    // WriteText, for a command whose reply ReadWhenWaiting reads next (see
    // ISerialDevice::WriteCommand).
    int WriteCommand(std::string_view command);
    int ReceivedCount();
    int ReadBytes(void* buffer, int count);

    // Blocks the calling thread until at least count received bytes wait in the driver's
    // receive buffer or timeout has passed; runs no hand-over and removes no byte.
    // Returns whether count bytes are waiting. Raises code 24 on a closed port, 10 when the
    // driver cannot be asked.
    bool WaitForReceived(int count, std::chrono::milliseconds timeout);

    // WaitForReceived, then reads the count bytes into buffer at once, so that the event
    // thread has no cause to report them. Returns false, reading nothing, when they did not
    // come in time. behind, when given, gets how many bytes were waiting behind the count
    // ones when they came. Raises code 24 on a closed port, 10 when the driver cannot be
    // asked, 3 when the read fails.
    bool ReadWhenWaiting(void* buffer, int count, std::chrono::milliseconds timeout,
                         int* behind = nullptr);

    // The bytes the device still owes a query that gave up on them (see TReplyDebt): the
    // queries open, settle and end it; a hand-over drops the owed bytes before the links.
    TReplyDebt& ReplyDebt() { return replyDebt_; }

    // --- Batches -------------------------------------------------------------------------
    void BeginBatch();
    void EndBatch();
    int BatchDepth() const { return batchDepth_; }

    // --- Basic settings --------------------------------------------------------------------
    const std::string& Port() const { return port_; }
    void SetPort(const std::string& value);
    TBaudRate BaudRate() const { return line_.BaudRate; }
    void SetBaudRate(TBaudRate value);
    int CustomBaudRate() const { return line_.CustomBaudRate; }
    void SetCustomBaudRate(int value);
    TDataBits DataBits() const { return line_.DataBits; }
    void SetDataBits(TDataBits value);
    TStopBits StopBits() const { return line_.StopBits; }
    void SetStopBits(TStopBits value);
    const TComParity& Parity() const { return line_.Parity; }
    void SetParity(const TComParity& value);
    void SetParityBits(TParityBits value);
    const TComFlowControl& FlowControl() const { return line_.FlowControl; }
    void SetFlowControl(const TComFlowControl& value);
    void SetControlRTS(TRTSFlowControl value);
    void SetOutCTSFlow(bool value);
    void SetXonXoffOut(bool value);
    void SetXonXoffIn(bool value);
    // The single flow-control value: always sets its flags and always counts as a change.
    TFlowControl FlowControlKind() const { return line_.FlowControl.Kind(); }
    void SetFlowControlKind(TFlowControl value);

    // --- Fixed settings --------------------------------------------------------------------
    bool DiscardNull() const { return line_.DiscardNull; }
    void SetDiscardNull(bool value);
    std::uint8_t EventChar() const { return line_.EventChar; }
    void SetEventChar(std::uint8_t value);
    const TComBuffer& Buffer() const { return buffer_; }
    void SetBuffer(const TComBuffer& value);
    const TComTimeouts& Timeouts() const { return timeouts_; }
    void SetTimeouts(const TComTimeouts& value);
    TComEvents Events() const { return events_; }
    void SetEvents(TComEvents value);  // takes effect at the next opening
    TSyncMethod SyncMethod() const { return syncMethod_; }
    void SetSyncMethod(TSyncMethod value);  // code 14 while open
    bool TriggersOnRxChar() const { return triggersOnRxChar_; }
    void SetTriggersOnRxChar(bool value);  // code 22 while a link is registered

    const TLineSettings& LineSettings() const { return line_; }

    // --- Links -----------------------------------------------------------------------------
    // Code 18 when link is registered already / is not registered.
    void RegisterLink(TComLink* link);
    void UnRegisterLink(TComLink* link);
    bool HasLink() const { return !links_.empty(); }

    // --- Event thread ----------------------------------------------------------------------
    // What ended the event thread of the current or last open period: a failure while a
    // hand-over was handled (counting or reading the bytes, a link's RxBuf) or while the
    // thread discarded the buffers at its end. nullptr when none. Cleared by opening.
    std::exception_ptr EventThreadFailure() const;
    // Main thread, inside the hand-over that failed, with what EventThreadFailure() keeps
    // from then on. Such a failure reaches no caller that could show it, so this is where
    // the program can leave a trace of it. What it throws is kept in the failure's place.
    std::function<void(const std::exception_ptr&)> OnEventThreadFailure;

private:
    template <typename T>
    bool Record(T& field, const T& value);
    void RequireMainThread(const char* operation) const;
    void LineChanged();
    void TimeoutsChanged();
    void BuffersChanged();
    bool Sending() const { return connected_ && batchDepth_ == 0; }
    void SendAll();
    void SendBuffers();
    void SendLine();
    void SendTimeouts();
    void RequireOpen() const;
    // The write limit for size bytes, from the write time-outs.
    std::chrono::milliseconds WriteLimit(std::size_t size) const;
    void RequireOutsideOwnHandOver(const char* operation) const;
    void StartEventThread();
    void StopEventThread();
    void EndEventThread();
    using Clock = std::chrono::steady_clock;

    void LineEventsHandedOver(TComEvents events, bool lineGone, Clock::time_point arrived);
    void HandleEvents(TComEvents events, Clock::time_point arrived);
    void BytesReceived(Clock::time_point arrived);
    void LineLost();
    ISerialDevice& Device() const;

    const std::thread::id mainThread_ = std::this_thread::get_id();
    THandOver& handOver_;
    ISerialSystem* system_;
    std::unique_ptr<ISerialSystem> ownSystem_;
    std::unique_ptr<ISerialDevice> device_;

    std::string port_ = "COM1";
    TLineSettings line_;
    TComBuffer buffer_;
    TComTimeouts timeouts_;
    TComEvents events_ = AllComEvents;
    TSyncMethod syncMethod_ = TSyncMethod::smThreadSync;
    bool triggersOnRxChar_ = false;

    bool connected_ = false;
    int batchDepth_ = 0;
    std::vector<TComLink*> links_;

    // The current open period's; declared after device_, whose line events it waits for, so
    // that it goes first.
    std::unique_ptr<TEventThread> eventThread_;
    std::exception_ptr endedFailure_;  // the last open period's, once its thread has gone

    TReplyDebt replyDebt_;
};

}  // namespace ortavo
