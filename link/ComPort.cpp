#include "ComPort.h"

#include "ComLink.h"
#include "Deadline.h"
#include "EComPort.h"
#include "EventThread.h"
#include "HandOver.h"
#include "SerialSystem.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>

namespace ortavo {

TComPort::TComPort(THandOver& handOver, ISerialSystem* system)
    : handOver_(handOver), system_(system) {
    if (!system_) {
        ownSystem_ = CreatePlatformSerialSystem();
        system_ = ownSystem_.get();
    }
}

TComPort::~TComPort() {
    Close();
    const std::vector<TComLink*> remaining = links_;
    links_.clear();
    for (TComLink* link : remaining)
        link->PortDestroyed();
}

// --- Opening and closing ---------------------------------------------------------------------

void TComPort::SetConnected(bool value) {
    if (value)
        Open();
    else
        Close();
}

void TComPort::Open() {
    RequireMainThread("Open");
    if (connected_)
        return;
    EndEventThread();  // a line lost in the last open period left it to end on its own
    device_ = system_->Open(port_);
    connected_ = true;
    if (batchDepth_ == 0) {
        try {
            SendAll();
        } catch (...) {
            device_.reset();
            connected_ = false;
            throw;
        }
    }
    StartEventThread();
    // The line-change events have no handler; the read only has to succeed.
    device_->ModemStatus();
}

// Refused inside this port's own hand-over (a link's RxBuf, say): the event thread waits for
// that very hand-over to end, so the close could never see it finish.
void TComPort::Close() {
    RequireMainThread("Close");
    RequireOutsideOwnHandOver("Close");
    if (!connected_) {
        EndEventThread();
        return;
    }
    StopEventThread();
    device_.reset();
    connected_ = false;
}

// --- Data ----------------------------------------------------------------------------------

ISerialDevice& TComPort::Device() const {
    return *device_;
}

void TComPort::RequireOutsideOwnHandOver(const char* operation) const {
    if (handOver_.RunningJobOf(this))
        throw std::logic_error(std::string("TComPort::") + operation +
                               " called inside the port's own hand-over, which its event thread"
                               " waits for: it would wait for itself");
}

// Only a comparison of thread ids: cheap enough for every operation, and it turns a call
// from the event thread (a link's handler that forgot where it runs, say) or from any other
// thread into an error at the call instead of a race.
void TComPort::RequireMainThread(const char* operation) const {
    if (std::this_thread::get_id() != mainThread_)
        throw std::logic_error(std::string("TComPort::") + operation +
                               " called on a thread other than the one that made the port");
}

void TComPort::RequireOpen() const {
    if (!connected_)
        throw EComPort(CEPortNotOpen);
}

void TComPort::PurgeBuffers(bool input, bool output) {
    RequireMainThread("PurgeBuffers");
    if (!connected_)
        throw EComPort(CE_PurgeFailed, NoDeviceError());
    Device().Purge(input, output);
}

int TComPort::WriteText(std::string_view text) {
    RequireMainThread("WriteText");
    if (text.empty())
        return 0;
    RequireOpen();
    return Device().Write(text.data(), static_cast<int>(text.size()), WriteLimit(text.size()));
}

int TComPort::WriteCommand(std::string_view command) {
    RequireMainThread("WriteCommand");
    if (command.empty())
        return 0;
    RequireOpen();
    return Device().WriteCommand(command.data(), static_cast<int>(command.size()),
                                 WriteLimit(command.size()));
}

std::chrono::milliseconds TComPort::WriteLimit(std::size_t size) const {
    if (timeouts_.WriteTotalConstant == 0 && timeouts_.WriteTotalMultiplier == 0)
        return TDeadline::kNoLimit;
    return std::chrono::milliseconds(timeouts_.WriteTotalConstant +
                                     static_cast<long long>(timeouts_.WriteTotalMultiplier) *
                                         static_cast<long long>(size));
}

int TComPort::ReceivedCount() {
    RequireMainThread("ReceivedCount");
    if (!connected_)
        throw EComPort(CE_ClearComFailed, NoDeviceError());
    return Device().ReceivedCount();
}

int TComPort::ReadBytes(void* buffer, int count) {
    RequireMainThread("ReadBytes");
    RequireOpen();
    if (count <= 0)
        return 0;
    return Device().Read(buffer, count);
}

bool TComPort::WaitForReceived(int count, std::chrono::milliseconds timeout) {
    RequireMainThread("WaitForReceived");
    RequireOpen();
    return Device().WaitForReceived(count, timeout);
}

bool TComPort::ReadWhenWaiting(void* buffer, int count, std::chrono::milliseconds timeout,
                               int* behind) {
    RequireMainThread("ReadWhenWaiting");
    RequireOpen();
    return Device().ReadWhenWaiting(buffer, count, timeout, behind);
}

// --- Sending the settings --------------------------------------------------------------------

void TComPort::SendAll() {
    SendBuffers();
    SendLine();
    SendTimeouts();
}

void TComPort::SendBuffers() {
    Device().SetupBuffers(buffer_);
}

void TComPort::SendLine() {
    Device().SetLine(line_);
}

void TComPort::SendTimeouts() {
    Device().SetTimeouts(timeouts_);
}

void TComPort::LineChanged() {
    if (Sending())
        SendLine();
}

void TComPort::TimeoutsChanged() {
    if (Sending())
        SendTimeouts();
}

void TComPort::BuffersChanged() {
    if (Sending())
        SendBuffers();
}

void TComPort::BeginBatch() {
    RequireMainThread("BeginBatch");
    ++batchDepth_;
}

void TComPort::EndBatch() {
    RequireMainThread("EndBatch");
    if (batchDepth_ == 0)
        return;
    --batchDepth_;
    if (batchDepth_ == 0 && connected_)
        SendAll();
}

// --- Setters -------------------------------------------------------------------------------

// Records value in field; true when it differed.
template <typename T>
bool TComPort::Record(T& field, const T& value) {
    RequireMainThread("a setter");
    if (field == value)
        return false;
    field = value;
    return true;
}

void TComPort::SetPort(const std::string& value) {
    RequireMainThread("SetPort");
    if (connected_ && value != port_)
        RequireOutsideOwnHandOver("SetPort");
    if (!Record(port_, value))
        return;
    if (connected_) {
        Close();
        Open();
    }
}

void TComPort::SetBaudRate(TBaudRate value) {
    if (Record(line_.BaudRate, value))
        LineChanged();
}

void TComPort::SetCustomBaudRate(int value) {
    if (Record(line_.CustomBaudRate, value))
        LineChanged();
}

void TComPort::SetDataBits(TDataBits value) {
    if (Record(line_.DataBits, value))
        LineChanged();
}

void TComPort::SetStopBits(TStopBits value) {
    if (Record(line_.StopBits, value))
        LineChanged();
}

void TComPort::SetParity(const TComParity& value) {
    if (Record(line_.Parity, value))
        LineChanged();
}

void TComPort::SetParityBits(TParityBits value) {
    if (Record(line_.Parity.Bits, value))
        LineChanged();
}

void TComPort::SetFlowControl(const TComFlowControl& value) {
    if (Record(line_.FlowControl, value))
        LineChanged();
}

void TComPort::SetControlRTS(TRTSFlowControl value) {
    if (Record(line_.FlowControl.ControlRTS, value))
        LineChanged();
}

void TComPort::SetOutCTSFlow(bool value) {
    if (Record(line_.FlowControl.OutCTSFlow, value))
        LineChanged();
}

void TComPort::SetXonXoffOut(bool value) {
    if (Record(line_.FlowControl.XonXoffOut, value))
        LineChanged();
}

void TComPort::SetXonXoffIn(bool value) {
    if (Record(line_.FlowControl.XonXoffIn, value))
        LineChanged();
}

void TComPort::SetFlowControlKind(TFlowControl value) {
    RequireMainThread("SetFlowControlKind");
    line_.FlowControl.ApplyKind(value);
    LineChanged();
}

void TComPort::SetDiscardNull(bool value) {
    if (Record(line_.DiscardNull, value))
        LineChanged();
}

void TComPort::SetEventChar(std::uint8_t value) {
    if (Record(line_.EventChar, value))
        LineChanged();
}

void TComPort::SetBuffer(const TComBuffer& value) {
    if (Record(buffer_, value))
        BuffersChanged();
}

void TComPort::SetTimeouts(const TComTimeouts& value) {
    if (Record(timeouts_, value))
        TimeoutsChanged();
}

void TComPort::SetEvents(TComEvents value) {
    RequireMainThread("SetEvents");
    events_ = value;
}

void TComPort::SetSyncMethod(TSyncMethod value) {
    RequireMainThread("SetSyncMethod");
    if (value == syncMethod_)
        return;
    if (connected_)
        throw EComPort(CE_ConnChangeProp);
    syncMethod_ = value;
}

void TComPort::SetTriggersOnRxChar(bool value) {
    RequireMainThread("SetTriggersOnRxChar");
    if (value == triggersOnRxChar_)
        return;
    if (HasLink())
        throw EComPort(CE_HasLink);
    triggersOnRxChar_ = value;
}

// --- Links ---------------------------------------------------------------------------------

void TComPort::RegisterLink(TComLink* link) {
    RequireMainThread("RegisterLink");
    if (!link || std::find(links_.begin(), links_.end(), link) != links_.end())
        throw EComPort(CE_RegFailed);
    links_.push_back(link);
}

void TComPort::UnRegisterLink(TComLink* link) {
    RequireMainThread("UnRegisterLink");
    const auto found = std::find(links_.begin(), links_.end(), link);
    if (found == links_.end())
        throw EComPort(CE_RegFailed);
    links_.erase(found);
}

// --- Event thread --------------------------------------------------------------------------

std::exception_ptr TComPort::EventThreadFailure() const {
    return eventThread_ ? eventThread_->Failure() : endedFailure_;
}

void TComPort::StartEventThread() {
    endedFailure_ = nullptr;
    eventThread_ = std::make_unique<TEventThread>(
        device_->LineEvents(), handOver_, this,
        [this](TComEvents events, bool lineGone, Clock::time_point arrived) {
            LineEventsHandedOver(events, lineGone, arrived);
        });
    eventThread_->Start(events_);
}

void TComPort::StopEventThread() {
    if (eventThread_)
        eventThread_->Stop();
    EndEventThread();
}

// Joins the thread (it has ended or ends on its own) and keeps what ended it.
void TComPort::EndEventThread() {
    if (!eventThread_)
        return;
    eventThread_->Join();
    endedFailure_ = eventThread_->Failure();
    eventThread_.reset();
}

void TComPort::LineEventsHandedOver(TComEvents events, bool lineGone, Clock::time_point arrived) {
    // Whatever the handling of the last events brings, the line is lost.
    struct LoseLine {
        TComPort& port;
        bool gone;
        ~LoseLine() {
            if (gone)
                port.LineLost();
        }
    } loseLine{*this, lineGone};
    try {
        HandleEvents(events, arrived);
    } catch (...) {
        if (OnEventThreadFailure)
            OnEventThreadFailure(std::current_exception());
        throw;
    }
}

void TComPort::HandleEvents(TComEvents events, Clock::time_point arrived) {
    if (events & evError)
        Device().ClearErrors();
    if (events & evRxChar)
        BytesReceived(arrived);
    if (events & (evCTS | evDSR | evRLSD))
        Device().ModemStatus();
}

// Without a link the bytes stay for a command's own read. The owed rest of a reply that a
// query gave up on is judged by when the event thread saw the bytes arrive.
void TComPort::BytesReceived(Clock::time_point arrived) {
    if (links_.empty())
        return;
    std::string chunk = Device().TakeReceived();
    chunk.erase(0, static_cast<std::size_t>(replyDebt_.CountOff(chunk.size(), arrived)));
    if (chunk.empty())
        return;
    // A link may unregister itself (or another) while it handles the chunk.
    const std::vector<TComLink*> receivers = links_;
    for (TComLink* link : receivers) {
        if (std::find(links_.begin(), links_.end(), link) != links_.end())
            link->RxBuf(chunk.data(), chunk.size());
    }
}

// Main thread, at the end of the hand-over that reported the line gone. The commands that
// met the failure have raised it already; every later one would fail the same way on the
// old device, while an opening finds the device if it is back and otherwise says why not.
// The device goes now, its line given back and its descriptor closed as at every closing: a
// descriptor held on an unplugged USB adapter keeps its tty number taken, so the adapter
// plugged back in before the next opening would come back under another name. The event
// thread waits for this very hand-over and cannot be joined here; it touches the device no
// more once the hand-over of a gone line is over (TEventThread::THandler), ends on its own
// and is joined at the next opening or closing.
void TComPort::LineLost() {
    connected_ = false;
    device_.reset();
}

}  // namespace ortavo
