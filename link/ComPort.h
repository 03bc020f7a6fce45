#pragma once
// The serial port component: line settings, opening and closing, reading and writing, and
// the event thread (TEventThread) whose line events reach the main thread through a
// THandOver.
//
// Every operation is called on the main thread, the thread that made the port: the others
// raise std::logic_error. Failures raise EComPort.

#include "link/ComTypes.h"
#include "link/ReplyDebt.h"
#include "base/ThreadAffinity.h"

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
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
    bool Connected() const {
        thread_.Require("Connected");
        return connected_;
    }
    void SetConnected(bool value);
    void Open();  // nothing if open already
    // Nothing if closed already. Raises std::logic_error inside this port's own hand-over (a
    // link's RxBuf), as a change of Port on an open port does.
    void Close();

    // --- Data ------------------------------------------------------------------------------
    void PurgeBuffers(bool input, bool output);
    int WriteText(std::string_view text);
    int ReceivedCount();
    int ReadBytes(void* buffer, int count);

    // Blocks the calling thread until at least count received bytes wait in the driver's
    // receive buffer or timeout has passed; runs no hand-over and removes no byte.
    // Returns whether count bytes are waiting. Raises code 24 on a closed port, 10 when the
    // driver cannot be asked.
    bool WaitForReceived(int count, std::chrono::milliseconds timeout);

    // Sends command and reads its reply of replySize bytes into reply, waiting at most
    // limit for it once the command has left (see ISerialDevice::Ask): the reply is the
    // command's and is never handed over. Nothing is waited for when the command did not
    // leave whole within the write time-outs; when the reply did not come whole in time,
    // what came of it is read. Raises code 24 on a closed port, 2 when the write fails, 10
    // when the driver cannot be asked, 3 when the read fails.
    TAnswer Ask(std::string_view command, void* reply, int replySize,
                std::chrono::milliseconds limit);

    // The bytes the device still owes a query that gave up on them (see TReplyDebt): the
    // queries open, settle and end it; a hand-over drops the owed bytes before the links.
    TReplyDebt& ReplyDebt() {
        thread_.Require("ReplyDebt");
        return replyDebt_;
    }

    // --- Batches -------------------------------------------------------------------------
    void BeginBatch();
    void EndBatch();
    int BatchDepth() const {
        thread_.Require("BatchDepth");
        return batchDepth_;
    }

    // --- Basic settings --------------------------------------------------------------------
    std::string Port() const {
        thread_.Require("Port");
        return port_;
    }
    void SetPort(const std::string& value);
    TBaudRate BaudRate() const {
        thread_.Require("BaudRate");
        return line_.BaudRate;
    }
    void SetBaudRate(TBaudRate value);
    int CustomBaudRate() const {
        thread_.Require("CustomBaudRate");
        return line_.CustomBaudRate;
    }
    void SetCustomBaudRate(int value);
    TDataBits DataBits() const {
        thread_.Require("DataBits");
        return line_.DataBits;
    }
    void SetDataBits(TDataBits value);
    TStopBits StopBits() const {
        thread_.Require("StopBits");
        return line_.StopBits;
    }
    void SetStopBits(TStopBits value);
    TComParity Parity() const {
        thread_.Require("Parity");
        return line_.Parity;
    }
    void SetParity(const TComParity& value);
    void SetParityBits(TParityBits value);
    TComFlowControl FlowControl() const {
        thread_.Require("FlowControl");
        return line_.FlowControl;
    }
    void SetFlowControl(const TComFlowControl& value);
    void SetControlRTS(TRTSFlowControl value);
    void SetOutCTSFlow(bool value);
    void SetXonXoffOut(bool value);
    void SetXonXoffIn(bool value);
    // The single flow-control value: always sets its flags and always counts as a change.
    TFlowControl FlowControlKind() const {
        thread_.Require("FlowControlKind");
        return line_.FlowControl.Kind();
    }
    void SetFlowControlKind(TFlowControl value);

    // --- Fixed settings --------------------------------------------------------------------
    bool DiscardNull() const {
        thread_.Require("DiscardNull");
        return line_.DiscardNull;
    }
    void SetDiscardNull(bool value);
    std::uint8_t EventChar() const {
        thread_.Require("EventChar");
        return line_.EventChar;
    }
    void SetEventChar(std::uint8_t value);
    TComBuffer Buffer() const {
        thread_.Require("Buffer");
        return buffer_;
    }
    void SetBuffer(const TComBuffer& value);
    TComTimeouts Timeouts() const {
        thread_.Require("Timeouts");
        return timeouts_;
    }
    void SetTimeouts(const TComTimeouts& value);
    TComEvents Events() const {
        thread_.Require("Events");
        return events_;
    }
    void SetEvents(TComEvents value);  // takes effect at the next opening
    TSyncMethod SyncMethod() const {
        thread_.Require("SyncMethod");
        return syncMethod_;
    }
    void SetSyncMethod(TSyncMethod value);  // code 14 while open
    bool TriggersOnRxChar() const {
        thread_.Require("TriggersOnRxChar");
        return triggersOnRxChar_;
    }
    void SetTriggersOnRxChar(bool value);  // code 22 while a link is registered

    TLineSettings LineSettings() const {
        thread_.Require("LineSettings");
        return line_;
    }

    // --- Links -----------------------------------------------------------------------------
    // Code 18 when link is registered already / is not registered.
    void RegisterLink(TComLink* link);
    void UnRegisterLink(TComLink* link);
    bool HasLink() const {
        thread_.Require("HasLink");
        return !links_.empty();
    }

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
    // Everything below but the check itself runs after thread_.Require() of the operation
    // that called it (REQUIRES), and every member that changes is GUARDED_BY(thread_): an
    // operation that touches the port's state without the check does not compile in the
    // clang-tsafety build.
    template <typename T>
    bool Record(T& field, const T& value) REQUIRES(thread_);
    void LineChanged() REQUIRES(thread_);
    void TimeoutsChanged() REQUIRES(thread_);
    void BuffersChanged() REQUIRES(thread_);
    bool Sending() const REQUIRES(thread_) { return connected_ && batchDepth_ == 0; }
    void SendAll() REQUIRES(thread_);
    void SendBuffers() REQUIRES(thread_);
    void SendLine() REQUIRES(thread_);
    void SendTimeouts() REQUIRES(thread_);
    void RequireOpen() const REQUIRES(thread_);
    // The write limit for size bytes, from the write time-outs.
    std::chrono::milliseconds WriteLimit(std::size_t size) const REQUIRES(thread_);
    void RequireOutsideOwnHandOver(const char* operation) const REQUIRES(thread_);
    void StartEventThread() REQUIRES(thread_);
    void StopEventThread() REQUIRES(thread_);
    void EndEventThread() REQUIRES(thread_);
    using Clock = std::chrono::steady_clock;

    void LineEventsHandedOver(TComEvents events, bool lineGone, Clock::time_point arrived)
        REQUIRES(thread_);
    void HandleEvents(TComEvents events, Clock::time_point arrived) REQUIRES(thread_);
    void BytesReceived(Clock::time_point arrived) REQUIRES(thread_);
    void Deliver(std::string_view bytes) REQUIRES(thread_);
    void LineLost() REQUIRES(thread_);
    ISerialDevice& Device() const REQUIRES(thread_);

    const TThreadAffinity thread_{"TComPort", "port"};
    THandOver& handOver_;
    ISerialSystem* system_ GUARDED_BY(thread_);
    std::unique_ptr<ISerialSystem> ownSystem_ GUARDED_BY(thread_);
    std::unique_ptr<ISerialDevice> device_ GUARDED_BY(thread_);

    std::string port_ GUARDED_BY(thread_) = "COM1";
    TLineSettings line_ GUARDED_BY(thread_);
    TComBuffer buffer_ GUARDED_BY(thread_);
    TComTimeouts timeouts_ GUARDED_BY(thread_);
    TComEvents events_ GUARDED_BY(thread_) = AllComEvents;
    TSyncMethod syncMethod_ GUARDED_BY(thread_) = TSyncMethod::smThreadSync;
    bool triggersOnRxChar_ GUARDED_BY(thread_) = false;

    bool connected_ GUARDED_BY(thread_) = false;
    int batchDepth_ GUARDED_BY(thread_) = 0;
    std::vector<TComLink*> links_ GUARDED_BY(thread_);

    // The current open period's; declared after device_, whose line events it waits for, so
    // that it goes first.
    std::unique_ptr<TEventThread> eventThread_ GUARDED_BY(thread_);
    // The last open period's, once its thread has gone.
    std::exception_ptr endedFailure_ GUARDED_BY(thread_);

    TReplyDebt replyDebt_ GUARDED_BY(thread_);
    // The received bytes' storage, kept from one hand-over to the next.
    std::string received_ GUARDED_BY(thread_);
};

}  // namespace ortavo
