#pragma once
// What a port's event thread may do with its device, and nothing more: wait for line events,
// be told to stop waiting, and discard what the buffers hold at its end. Reading, writing and
// the line's settings belong to the main thread (ISerialDevice), out of the event thread's
// reach by type. A device implements both.

#include "link/ComTypes.h"

namespace ortavo {

// What one wait of the event thread brought.
struct TLineEvents {
    TComEvents Events = 0;  // the kinds that occurred
    bool Stopped = false;   // StopWaiting() was called
    bool LineGone = false;  // the device hung up: no further events will come
};

class ILineEventSource {
public:
    virtual ~ILineEventSource() = default;

    // Event thread: blocks until one of the kinds in mask occurs, the line goes away, or
    // StopWaiting(). evRxChar means that bytes arrived: bytes left waiting raise no further
    // event until more arrive (a backend may also report them again after a read or purge of
    // the main thread).
    virtual TLineEvents WaitEvent(TComEvents mask) = 0;

    // Any thread: makes the current and every later WaitEvent return with Stopped.
    virtual void StopWaiting() = 0;

    // Event thread, once it has stopped waiting: discards both buffers, so that nothing
    // received or unsent in this open period outlives it. Code 5.
    virtual void DiscardAtEnd() = 0;
};

}  // namespace ortavo
