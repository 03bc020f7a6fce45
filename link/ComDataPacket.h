#pragma once
// The packet framer: cuts the bytes a port hands over into lines ended by StopString and
// delivers each through OnPacket, on the main thread: the thread that made the framer. RxBuf
// on any other raises std::logic_error.

#include "ComLink.h"

#include <functional>
#include <string>
#include <thread>

namespace ortavo {

class TComPort;

class TComDataPacket : public TComLink {
public:
    using TComStrEvent = std::function<void(TComDataPacket* Sender, const std::string& Str)>;

    TComDataPacket() = default;
    TComDataPacket(const TComDataPacket&) = delete;
    TComDataPacket& operator=(const TComDataPacket&) = delete;
    ~TComDataPacket() override;  // detaches from its port

    // Links to port (nullptr detaches). Setting the port it has already does nothing.
    TComPort* ComPort() const { return port_; }
    void SetComPort(TComPort* port);

    // A different text empties the buffer; the same text keeps it.
    const std::string& StopString() const { return stopString_; }
    void SetStopString(const std::string& value);

    int MaxBufferSize() const { return maxBufferSize_; }

    TComStrEvent OnPacket;

    void RxBuf(const char* data, std::size_t size) override;
    void PortDestroyed() override;

private:
    void DeliverLines();
    void Compact();
    void Deliver(const std::string& text);

    TComPort* port_ = nullptr;
    std::string stopString_;
    // buffer_[head_, end) holds the bytes not yet delivered; the delivered prefix is cut off
    // once per chunk, so a chunk of many lines costs no more than its length.
    std::string buffer_;
    std::size_t head_ = 0;
    std::size_t scanFrom_ = 0;  // where the search for StopString resumes in buffer_
    // Counts changes of StopString, so that framing notices one made by an OnPacket handler.
    unsigned stopGeneration_ = 0;
    int maxBufferSize_ = 1024;
    const std::thread::id mainThread_ = std::this_thread::get_id();
};

}  // namespace ortavo
