#include "link/ComDataPacket.h"

#include "link/ComPort.h"

namespace ortavo {

TComDataPacket::~TComDataPacket() {
    if (port_ != nullptr)
        port_->UnRegisterLink(this);
}

void TComDataPacket::SetComPort(TComPort* port) {
    thread_.Require("SetComPort");
    if (port == port_)
        return;
    if (port_ != nullptr) {
        port_->UnRegisterLink(this);
        port_ = nullptr;
    }
    if (port != nullptr) {
        port->RegisterLink(this);
        port_ = port;
    }
}

void TComDataPacket::PortDestroyed() {
    thread_.Require("PortDestroyed");
    port_ = nullptr;
}

void TComDataPacket::SetStopString(const std::string& value) {
    thread_.Require("SetStopString");
    if (value == stopString_)
        return;
    stopString_ = value;
    buffer_.clear();
    head_ = 0;
    scanFrom_ = 0;
    ++stopGeneration_;
}

// Bytes fed from the event thread would race with the buffer and with OnPacket's handlers.
void TComDataPacket::RxBuf(const char* data, std::size_t size) {
    thread_.Require("RxBuf");
    if (stopString_.empty()) {
        if (size > 0)
            Deliver(std::string(data, size));
        return;
    }
    buffer_.append(data, size);
    DeliverLines();
}

// Every position is re-read from the members after each delivery: the handler may feed the
// framer again (a nested hand-over) or change StopString, and both move the buffer.
void TComDataPacket::DeliverLines() {
    const unsigned generation = stopGeneration_;
    for (;;) {
        const std::size_t stop = buffer_.find(stopString_, scanFrom_);
        if (stop == std::string::npos)
            break;
        std::string line(buffer_, head_, stop - head_);
        head_ = stop + stopString_.size();
        scanFrom_ = head_;
        Deliver(line);
        if (generation != stopGeneration_)
            return;  // the new StopString emptied the buffer, rest of the chunk included
    }
    Compact();
}

void TComDataPacket::Compact() {
    buffer_.erase(0, head_);
    head_ = 0;
    if (buffer_.size() >= static_cast<std::size_t>(maxBufferSize_))
        buffer_.clear();
    // One huge chunk should not pin its memory for the rest of the run.
    if (buffer_.capacity() > 4 * static_cast<std::size_t>(maxBufferSize_))
        buffer_.shrink_to_fit();
    // Everything before the last StopString.size() - 1 bytes has been searched; a stop text
    // split across chunks can only start there.
    const std::size_t overlap = stopString_.size() - 1;
    scanFrom_ = buffer_.size() > overlap ? buffer_.size() - overlap : 0;
}

void TComDataPacket::Deliver(const std::string& text) {
    // A copy, so that a handler that replaces OnPacket does not destroy itself while running.
    const TComStrEvent handler = OnPacket;
    if (handler)
        handler(this, text);
}

}  // namespace ortavo
