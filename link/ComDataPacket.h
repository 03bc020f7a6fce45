#pragma once
// The packet framer: cuts the bytes a port hands over into lines ended by StopString and
// delivers each through OnPacket, on the main thread: the thread that made the framer. Every
// operation on any other raises std::logic_error.

#include "link/ComLink.h"
#include "base/ThreadAffinity.h"

#include <functional>
#include <string>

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
    TComPort* ComPort() const {
        thread_.Require("ComPort");
        return port_;
    }
    void SetComPort(TComPort* port);

    // A different text empties the buffer; the same text keeps it.
    std::string StopString() const {
        thread_.Require("StopString");
        return stopString_;
    }
    void SetStopString(const std::string& value);

    int MaxBufferSize() const {
        thread_.Require("MaxBufferSize");
        return maxBufferSize_;
    }

    TComStrEvent OnPacket;

    void RxBuf(const char* data, std::size_t size) override;
    void PortDestroyed() override;

private:
    // The buffer and OnPacket's handlers belong to the main thread: every member below is
    // GUARDED_BY(thread_), so an operation without the check does not compile in the
    // clang-tsafety build.
    void DeliverLines() REQUIRES(thread_);
    void Compact() REQUIRES(thread_);
    void Deliver(const std::string& text) REQUIRES(thread_);

    const TThreadAffinity thread_{"TComDataPacket", "framer"};
    TComPort* port_ GUARDED_BY(thread_) = nullptr;
    std::string stopString_ GUARDED_BY(thread_);
    // buffer_[head_, end) holds the bytes not yet delivered; the delivered prefix is cut off
    // once per chunk, so a chunk of many lines costs no more than its length.
    std::string buffer_ GUARDED_BY(thread_);
    std::size_t head_ GUARDED_BY(thread_) = 0;
    // Where the search for StopString resumes in buffer_.
    std::size_t scanFrom_ GUARDED_BY(thread_) = 0;
    // Counts changes of StopString, so that framing notices one made by an OnPacket handler.
    unsigned stopGeneration_ GUARDED_BY(thread_) = 0;
    int maxBufferSize_ GUARDED_BY(thread_) = 1024;
};

}  // namespace ortavo
