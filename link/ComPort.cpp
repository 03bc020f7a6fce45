#include "link/ComPort.h"

#include "link/ComLink.h"
#include "link/Deadline.h"
#include "link/EComPort.h"
#include "link/EventThread.h"
#include "link/HandOver.h"
#include "link/SerialSystem.h"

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
    thread_.Require("Open");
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
    thread_.Require("Close");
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

void TComPort::RequireOpen() const {
    if (!connected_)
        throw EComPort(CEPortNotOpen);
}

void TComPort::PurgeBuffers(bool input, bool output) {
    thread_.Require("PurgeBuffers");
    if (!connected_)
        throw EComPort(CE_PurgeFailed, NoDeviceError());
    Device().Purge(input, output);
}

int TComPort::WriteText(std::string_view text) {
    thread_.Require("WriteText");
    if (text.empty())
        return 0;
    RequireOpen();
    return Device().Write(text.data(), static_cast<int>(text.size()), WriteLimit(text.size()));
}

TAnswer TComPort::Ask(std::string_view command, void* reply, int replySize,
                      std::chrono::milliseconds limit) {
    thread_.Require("Ask");
    RequireOpen();
    return Device().Ask(command.data(), static_cast<int>(command.size()),
                        WriteLimit(command.size()), reply, std::max(replySize, 0), limit);
}

std::chrono::milliseconds TComPort::WriteLimit(std::size_t size) const {
    if (timeouts_.WriteTotalConstant == 0 && timeouts_.WriteTotalMultiplier == 0)
        return TDeadline::kNoLimit;
    return std::chrono::milliseconds(timeouts_.WriteTotalConstant +
                                     static_cast<long long>(timeouts_.WriteTotalMultiplier) *
                                         static_cast<long long>(size));
}

int TComPort::ReceivedCount() {
    thread_.Require("ReceivedCount");
    if (!connected_)
        throw EComPort(CE_ClearComFailed, NoDeviceError());
    return Device().ReceivedCount();
}

int TComPort::ReadBytes(void* buffer, int count) {
    thread_.Require("ReadBytes");
    RequireOpen();
    if (count <= 0)
        return 0;
    return Device().Read(buffer, count);
}

bool TComPort::WaitForReceived(int count, std::chrono::milliseconds timeout) {
    thread_.Require("WaitForReceived");
    RequireOpen();
    return Device().WaitForReceived(count, timeout);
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
    thread_.Require("BeginBatch");
    ++batchDepth_;
}

void TComPort::EndBatch() {
    thread_.Require("EndBatch");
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
    if (field == value)
        return false;
    field = value;
    return true;
}

void TComPort::SetPort(const std::string& value) {
    thread_.Require("SetPort");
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
    thread_.Require("SetBaudRate");
    if (Record(line_.BaudRate, value))
        LineChanged();
}

void TComPort::SetCustomBaudRate(int value) {
    thread_.Require("SetCustomBaudRate");
    if (Record(line_.CustomBaudRate, value))
        LineChanged();
}

void TComPort::SetDataBits(TDataBits value) {
    thread_.Require("SetDataBits");
    if (Record(line_.DataBits, value))
        LineChanged();
}

void TComPort::SetStopBits(TStopBits value) {
    thread_.Require("SetStopBits");
    if (Record(line_.StopBits, value))
        LineChanged();
}

void TComPort::SetParity(const TComParity& value) {
    thread_.Require("SetParity");
    if (Record(line_.Parity, value))
        LineChanged();
}

void TComPort::SetParityBits(TParityBits value) {
    thread_.Require("SetParityBits");
    if (Record(line_.Parity.Bits, value))
        LineChanged();
}

void TComPort::SetFlowControl(const TComFlowControl& value) {
    thread_.Require("SetFlowControl");
    if (Record(line_.FlowControl, value))
        LineChanged();
}

void TComPort::SetControlRTS(TRTSFlowControl value) {
    thread_.Require("SetControlRTS");
    if (Record(line_.FlowControl.ControlRTS, value))
        LineChanged();
}

void TComPort::SetOutCTSFlow(bool value) {
    thread_.Require("SetOutCTSFlow");
    if (Record(line_.FlowControl.OutCTSFlow, value))
        LineChanged();
}

void TComPort::SetXonXoffOut(bool value) {
    thread_.Require("SetXonXoffOut");
    if (Record(line_.FlowControl.XonXoffOut, value))
        LineChanged();
}

void TComPort::SetXonXoffIn(bool value) {
    thread_.Require("SetXonXoffIn");
    if (Record(line_.FlowControl.XonXoffIn, value))
        LineChanged();
}

void TComPort::SetFlowControlKind(TFlowControl value) {
    thread_.Require("SetFlowControlKind");
    line_.FlowControl.ApplyKind(value);
    LineChanged();
}

void TComPort::SetDiscardNull(bool value) {
    thread_.Require("SetDiscardNull");
    if (Record(line_.DiscardNull, value))
        LineChanged();
}

void TComPort::SetEventChar(std::uint8_t value) {
    thread_.Require("SetEventChar");
    if (Record(line_.EventChar, value))
        LineChanged();
}

void TComPort::SetBuffer(const TComBuffer& value) {
    thread_.Require("SetBuffer");
    if (Record(buffer_, value))
        BuffersChanged();
}

void TComPort::SetTimeouts(const TComTimeouts& value) {
    thread_.Require("SetTimeouts");
    if (Record(timeouts_, value))
        TimeoutsChanged();
}

void TComPort::SetEvents(TComEvents value) {
    thread_.Require("SetEvents");
    events_ = value;
}

void TComPort::SetSyncMethod(TSyncMethod value) {
    thread_.Require("SetSyncMethod");
    if (value == syncMethod_)
        return;
    if (connected_)
        throw EComPort(CE_ConnChangeProp);
    syncMethod_ = value;
}

void TComPort::SetTriggersOnRxChar(bool value) {
    thread_.Require("SetTriggersOnRxChar");
    if (value == triggersOnRxChar_)
        return;
    if (HasLink())
        throw EComPort(CE_HasLink);
    triggersOnRxChar_ = value;
}

// --- Links ---------------------------------------------------------------------------------

void TComPort::RegisterLink(TComLink* link) {
    thread_.Require("RegisterLink");
    if (!link || std::find(links_.begin(), links_.end(), link) != links_.end())
        throw EComPort(CE_RegFailed);
    links_.push_back(link);
}

void TComPort::UnRegisterLink(TComLink* link) {
    thread_.Require("UnRegisterLink");
    const auto found = std::find(links_.begin(), links_.end(), link);
    if (found == links_.end())
        throw EComPort(CE_RegFailed);
    links_.erase(found);
}

// --- Event thread --------------------------------------------------------------------------

std::exception_ptr TComPort::EventThreadFailure() const {
    thread_.Require("EventThreadFailure");
    return eventThread_ ? eventThread_->Failure() : endedFailure_;
}

void TComPort::StartEventThread() {
    endedFailure_ = nullptr;
    eventThread_ = std::make_unique<TEventThread>(
        device_->LineEvents(), handOver_, this,
        [this](TComEvents events, bool lineGone, Clock::time_point arrived) {
            // The hand-over runs its jobs on the thread that made it, which need not be
            // the port's.
            thread_.Require("LineEventsHandedOver");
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

// Whatever the handling of the last events brings, the line is lost.
void TComPort::LineEventsHandedOver(TComEvents events, bool lineGone, Clock::time_point arrived) {
    try {
        HandleEvents(events, arrived);
    } catch (...) {
        if (OnEventThreadFailure)
            OnEventThreadFailure(std::current_exception());
        if (lineGone)
            LineLost();
        throw;
    }
    if (lineGone)
        LineLost();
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
// The storage is the port's while a chunk is handed to the links, so that a hand-over nested
// in a link's handler takes its bytes into storage of its own.
void TComPort::BytesReceived(Clock::time_point arrived) {
    if (links_.empty())
        return;
    std::string chunk = std::move(received_);
    Device().TakeReceived(chunk);
    std::string_view bytes = chunk;
    bytes.remove_prefix(static_cast<std::size_t>(replyDebt_.CountOff(bytes.size(), arrived)));
    if (!bytes.empty())
        Deliver(bytes);
    received_ = std::move(chunk);
}

// A link may unregister itself (or another) while it handles the chunk.
void TComPort::Deliver(std::string_view bytes) {
    if (links_.size() == 1) {
        links_.front()->RxBuf(bytes.data(), bytes.size());
        return;
    }
    const std::vector<TComLink*> receivers = links_;
    for (TComLink* link : receivers) {
        if (std::find(links_.begin(), links_.end(), link) != links_.end())
            link->RxBuf(bytes.data(), bytes.size());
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
