#pragma once
// A consumer of received bytes, attached to a port with TComPort::RegisterLink. The port
// calls it on the main thread, inside a hand-over, with every chunk no command has read.

#include <cstddef>

namespace ortavo {

class TComLink {
public:
    virtual ~TComLink() = default;

    // One chunk of received bytes, in the order of arrival.
    virtual void RxBuf(const char* data, std::size_t size) = 0;

    // The port is being destroyed while this link is still registered; the link must forget
    // the port without unregistering.
    virtual void PortDestroyed() {}
};

}  // namespace ortavo
