#include "ComPort.h"

#include "ComLink.h"
#include "EComPort.h"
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
    if (connected_)
        return;
    ReleaseLostDevice();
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
    RequireOutsideOwnHandOver("Close");
    if (!connected_) {
        ReleaseLostDevice();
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
    if (!connected_)
        throw EComPort(CE_PurgeFailed, NoDeviceError());
    Device().Purge(input, output);
}

int TComPort::WriteText(std::string_view text) {
    if (text.empty())
        return 0;
    RequireOpen();
    const int size = static_cast<int>(text.size());
    long long limitMs = -1;
    if (timeouts_.WriteTotalConstant != 0 || timeouts_.WriteTotalMultiplier != 0)
        limitMs = timeouts_.WriteTotalConstant +
                  static_cast<long long>(timeouts_.WriteTotalMultiplier) * size;
    return Device().Write(text.data(), size, limitMs);
}

int TComPort::ReceivedCount() {
    if (!connected_)
        throw EComPort(CE_ClearComFailed, NoDeviceError());
    return Device().ReceivedCount();
}

int TComPort::ReadBytes(void* buffer, int count) {
    RequireOpen();
    if (count <= 0)
        return 0;
    return Device().Read(buffer, count);
}

bool TComPort::WaitForReceived(int count, int timeoutMs) {
    RequireOpen();
    return Device().WaitForReceived(count, timeoutMs);
}

bool TComPort::ReadWhenWaiting(void* buffer, int count, int timeoutMs) {
    RequireOpen();
    return Device().ReadWhenWaiting(buffer, count, timeoutMs);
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
    ++batchDepth_;
}

void TComPort::EndBatch() {
    if (batchDepth_ == 0)
        return;
    --batchDepth_;
    if (batchDepth_ == 0 && connected_)
        SendAll();
}

// --- Setters -------------------------------------------------------------------------------

namespace {

// Records value in field; true when it differed.
template <typename T>
bool Record(T& field, const T& value) {
    if (field == value)
        return false;
    field = value;
    return true;
}

}  // namespace

void TComPort::SetPort(const std::string& value) {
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
    events_ = value;
}

void TComPort::SetSyncMethod(TSyncMethod value) {
    if (value == syncMethod_)
        return;
    if (connected_)
        throw EComPort(CE_ConnChangeProp);
    syncMethod_ = value;
}

void TComPort::SetTriggersOnRxChar(bool value) {
    if (value == triggersOnRxChar_)
        return;
    if (HasLink())
        throw EComPort(CE_HasLink);
    triggersOnRxChar_ = value;
}

// --- Links ---------------------------------------------------------------------------------

void TComPort::RegisterLink(TComLink* link) {
    if (!link || std::find(links_.begin(), links_.end(), link) != links_.end())
        throw EComPort(CE_RegFailed);
    links_.push_back(link);
}

void TComPort::UnRegisterLink(TComLink* link) {
    const auto found = std::find(links_.begin(), links_.end(), link);
    if (found == links_.end())
        throw EComPort(CE_RegFailed);
    links_.erase(found);
}

// --- Event thread --------------------------------------------------------------------------

std::exception_ptr TComPort::EventThreadFailure() const {
    std::lock_guard lock(failureMutex_);
    return eventThreadFailure_;
}

void TComPort::KeepFailure(std::exception_ptr failure) {
    std::lock_guard lock(failureMutex_);
    if (!eventThreadFailure_)
        eventThreadFailure_ = std::move(failure);
}

void TComPort::StartEventThread() {
    {
        std::lock_guard lock(failureMutex_);
        eventThreadFailure_ = nullptr;
    }
    watched_ = events_;
    if (watched_ == 0)
        return;
    eventThreadEnded_ = false;
    eventThread_ = std::thread(&TComPort::EventLoop, this);
}

void TComPort::StopEventThread() {
    if (!eventThread_.joinable())
        return;
    device_->StopWaiting();
    // A hand-over the thread queued before it saw the stop is run here, port still open.
    handOver_.DrainUntil([this] { return eventThreadEnded_.load(); });
    eventThread_.join();
}

// A failure inside a hand-over ends the thread: no further bytes reach the links until the
// port is closed and opened again. The failure is kept for EventThreadFailure(). A line that
// has gone away is handed over once and then no longer watched.
void TComPort::EventLoop() {
    ISerialDevice& device = *device_;
    bool lineGone = false;
    for (;;) {
        const TLineEvents got = device.WaitEvent(watched_);
        if (got.Stopped)
            break;
        // A line that has gone away is always handed over: the port closes itself there.
        if (got.Events != 0 || got.LineGone) {
            const TComEvents events = got.Events;
            const bool gone = got.LineGone;
            const Clock::time_point arrived = Clock::now();
            auto job = [this, events, gone, arrived] {
                // Whatever the handling of the last events brings, the line is lost.
                struct LoseLine {
                    TComPort& port;
                    bool gone;
                    ~LoseLine() {
                        if (gone)
                            port.LineLost();
                    }
                } loseLine{*this, gone};
                // Kept on the main thread already, so that it can be seen as soon as the
                // drain that ran the hand-over returns.
                try {
                    HandleEvents(events, arrived);
                } catch (...) {
                    KeepFailure(std::current_exception());
                    throw;
                }
            };
            if (handOver_.Call(job, this)) {
                lineGone = got.LineGone;
                break;
            }
        }
        if (got.LineGone) {
            lineGone = true;
            break;
        }
    }
    // A device that has gone away refuses the purge; there is nothing left to discard.
    if (!lineGone) {
        try {
            device.Purge(true, true);
        } catch (...) {
            KeepFailure(std::current_exception());
        }
    }
    eventThreadEnded_ = true;
    handOver_.Notify();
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
// The event thread has nothing left to do but end, so the device goes with it at the next
// opening or closing; it cannot be joined here, inside its own hand-over. The line is given
// back now all the same, as at every closing: the port has closed.
void TComPort::LineLost() {
    connected_ = false;
    device_->GiveLineBack();
}

void TComPort::ReleaseLostDevice() {
    if (eventThread_.joinable())
        eventThread_.join();
    device_.reset();
}

}  // namespace ortavo
