#pragma once
// Watching a terminal for received bytes without spinning and without waking while the
// line is idle.
//
// poll on a terminal is level-triggered: bytes left waiting would keep it ready. Both threads
// therefore wait in edge-triggered epoll instances, which report a byte's arrival once. The
// event thread reports arrivals only: waiting bytes it has reported count as seen until the
// main thread reads or purges, after which every byte still waiting counts as new again.
// While the main thread waits for bytes itself, the event thread's instance does not look at
// input at all (changing its interest wakes no one), so a reply that the main thread reads
// at once never wakes the event thread. VMIN stays 1 throughout: readiness on a raw terminal
// means "VMIN bytes wait", and a wait for several bytes counts arrivals instead.
//
// OS helpers here return the system's error number, 0 for success.

#include "ComTypes.h"
#include "FileDescriptor.h"
#include "SerialSystem.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace ortavo {

class TInputWatch {
public:
    // fd stays owned by the caller and must outlive the watch.
    explicit TInputWatch(int fd);
    TInputWatch(const TInputWatch&) = delete;
    TInputWatch& operator=(const TInputWatch&) = delete;

    // Makes the wait and wake-up descriptors. Call once before anything else.
    int Setup();

    // --- Event thread ----------------------------------------------------------------------
    // Blocks until bytes beyond the seen ones arrive (when mask has evRxChar), the line goes
    // away, or Stop().
    TLineEvents Wait(TComEvents mask);

    // --- Any thread ------------------------------------------------------------------------
    void Stop();

    // --- Main thread -----------------------------------------------------------------------
    // After a read of count bytes (0 for a failed one): the bytes still waiting count as new
    // and are reported again. epoll_ctl on a registered descriptor fails only when the kernel
    // is out of memory; the bytes are then fetched with the next arrival, so nothing is lost.
    void Consumed(int count);
    // After a purge of input: nothing waits that would need looking at again.
    void Flushed();

    // What a wait for bytes saw.
    struct TWaitResult {
        bool Ready = false;  // count bytes were waiting
        int Waiting = 0;     // how many were, when Ready
    };
    // Blocks until count bytes are waiting or timeout has passed. The event thread does not
    // look at input meanwhile. With resume false and count bytes waiting it still does not
    // afterwards, until Consumed(): for a read that follows at once.
    int WaitFor(int count, std::chrono::milliseconds timeout, bool resume, TWaitResult& result);

private:
    int WatchLocked();
    int WaitUntilWaiting(int count, std::chrono::milliseconds timeout, TWaitResult& result);
    // Whether count bytes wait now; the error number of asking, 0 when it answered.
    int CheckWaiting(int count, TWaitResult& result) const;

    const int fd_;
    TFileDescriptor events_;  // the event thread's epoll instance
    TFileDescriptor own_;     // the main thread's epoll instance
    TFileDescriptor wake_;    // makes the event thread look at stopped_
    std::mutex mutex_;
    int reported_ = 0;         // waiting bytes the event thread has reported
    bool watchInput_ = false;  // the event thread's mask has evRxChar
    bool paused_ = false;      // the main thread waits for bytes itself
    int watched_ = -1;         // the interest the event thread's instance has, -1 unknown
    std::atomic<bool> stopped_{false};
    // The main thread's instance holds an arrival for every waiting byte that came after its
    // last wait took one: then a wait can go straight to the instance without first asking
    // the driver what waits. oldBytes_ bounds the bytes that came before that wait and have
    // not been read since; none once a read or purge took them. Guarded by mutex_: the event
    // thread's discard at its end purges too.
    int oldBytes_ = 0;
};

}  // namespace ortavo
