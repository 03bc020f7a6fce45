#pragma once
// Watching a terminal for received bytes without spinning and without waking while the
// line is idle.
//
// poll on a terminal is level-triggered: bytes left waiting would keep it ready. Both threads
// therefore wait at places that tell of a byte's arrival once (IWatchCalls: edge-triggered
// epoll instances on Linux). The event thread reports arrivals only: waiting bytes it has
// reported count as seen until the main thread reads or purges, after which every byte still
// waiting counts as new again. VMIN stays 1 throughout: readiness on a raw terminal means
// "VMIN bytes wait", and a wait for several bytes counts arrivals instead.
//
// While the main thread takes input itself (a held watch: from before a command is written
// to the read of its reply), the event thread leaves input alone, and the reply is meant to
// wake only the main thread, with no system call to say so. The main thread's place watches
// the terminal first: Linux tells an arrival to the first place with a thread asleep in it,
// and queues it in each it passes on the way. So an arrival reaches the main thread's place
// always and the event thread's only while the main thread does not wait; the main thread
// tells the event thread afterwards of bytes it left waiting. The order is how Linux works,
// not what it promises: where it differs, the event thread wakes during a hold and wakes the
// main thread's wait instead of reporting, so only the cost changes, not what arrives.

#include "base/AnnotatedMutex.h"
#include "link/ComTypes.h"
#include "link/Deadline.h"
#include "link/LineEventSource.h"
#include "base/ThreadAnnotations.h"
#include "link/posix/WatchCalls.h"

#include <atomic>
#include <chrono>

namespace ortavo {

class TInputWatch {
public:
    // calls must outlive the watch.
    explicit TInputWatch(IWatchCalls& calls) : calls_(calls) {}
    TInputWatch(const TInputWatch&) = delete;
    TInputWatch& operator=(const TInputWatch&) = delete;

    // Makes the wait places and wake-ups. Call once before anything else; returns the
    // system's error number, 0 for success.
    int Setup() { return calls_.Setup(); }

    // --- Event thread ----------------------------------------------------------------------
    // Blocks until bytes beyond the seen ones arrive (when mask has evRxChar), the line goes
    // away, or Stop().
    TLineEvents Wait(TComEvents mask) EXCLUDES(mutex_);

    // --- Any thread ------------------------------------------------------------------------
    void Stop();
    // After a purge of input: nothing waits that would need looking at again. The main
    // thread purges around its commands, the event thread once at its end (its discard).
    void Flushed() EXCLUDES(mutex_);

    // --- Main thread -----------------------------------------------------------------------
    // Holds the watch: arrivals from now on are the main thread's until the end of the next
    // WaitFor or ReadFor. For a command whose reply is read next, so that the reply does not
    // wake the event thread. No system call.
    void Hold() EXCLUDES(mutex_);
    // Ends a hold that no wait followed (a command that did not go out).
    void Release() EXCLUDES(mutex_);

    // After a read of count bytes: the bytes still waiting count as new and are reported
    // again.
    void Consumed(int count) EXCLUDES(mutex_);

    // What a wait for bytes saw.
    struct TWaitResult {
        bool Ready = false;  // count bytes were waiting
        int Waiting = 0;     // how many were, when Ready
    };
    // Blocks until count bytes are waiting or timeout has passed, with the watch held; the
    // bytes stay waiting. Returns the system's error number, 0 for success.
    int WaitFor(int count, std::chrono::milliseconds timeout, TWaitResult& result)
        EXCLUDES(mutex_);

    // What a read of a reply got.
    struct TReadResult {
        int Got = 0;              // bytes read into the buffer
        bool ReadFailed = false;  // the error is the read's, not the wait's
    };
    // Reads into buffer, with the watch held, until need bytes have come or timeout has
    // passed, and then once more: what each arrival brings is read at once, at most size
    // bytes in all, so bytes right behind the first need come with them and no count is
    // asked for. Ends the hold. Returns the system's error number, 0 for success.
    int ReadFor(char* buffer, int need, int size, std::chrono::milliseconds timeout,
                TReadResult& result) EXCLUDES(mutex_);

private:
    // Whether the event thread may report the arrival or look it woke for; wakes the main
    // thread's wait instead of an arrival while the watch is held.
    bool MayReport(bool arrived) REQUIRES(mutex_);
    void StartHold() REQUIRES(mutex_);
    int WaitUntilWaiting(int count, std::chrono::milliseconds timeout, TWaitResult& result)
        EXCLUDES(mutex_);
    // One look of a held wait or read: waits at the main thread's place unless the event
    // thread left something alone; over once the deadline has passed. Returns the system's
    // error number, 0 for success.
    int AwaitNews(const TDeadline& deadline, TWatchReady& ready, bool& over) EXCLUDES(mutex_);
    // Whether a wait at the main thread's place that saw ready leaves nothing to count.
    bool NothingNew(const TWatchReady& ready) EXCLUDES(mutex_);
    // Whether count bytes wait now, during a hold; the error number of asking, 0 when it
    // answered.
    int CountHeld(int count, TWaitResult& result) EXCLUDES(mutex_);
    int ReadUntil(char* buffer, int need, int size, std::chrono::milliseconds timeout,
                  TReadResult& result, bool& drained) EXCLUDES(mutex_);
    // Reads what waits into buffer behind result.Got, during a hold; drained when the read
    // took all there was.
    int ReadHeld(char* buffer, int size, TReadResult& result, bool& drained) EXCLUDES(mutex_);
    // Ends a hold; waiting is what the wait left in the driver, -1 when unknown.
    void EndHold(int waiting) REQUIRES(mutex_);
    // Makes the event thread look at what waits, as after an arrival.
    void Nudge() REQUIRES(mutex_);

    IWatchCalls& calls_;
    std::atomic<bool> stopped_{false};
    TMutex mutex_;  // both threads use every member below
    int reported_ GUARDED_BY(mutex_) = 0;     // waiting bytes the event thread has reported
    bool held_ GUARDED_BY(mutex_) = false;    // the main thread takes input itself
    // The event thread left input alone since the hold's last count.
    bool skipped_ GUARDED_BY(mutex_) = false;
    // The main thread is in its wait, or about to be.
    bool mainAsleep_ GUARDED_BY(mutex_) = false;
    // The event thread is to look at what waits, as after an arrival.
    bool look_ GUARDED_BY(mutex_) = false;
    // The main thread's place holds an arrival for every waiting byte that came after its
    // last wait took one: then a wait can go straight to the place without first asking the
    // driver what waits. oldBytes_ bounds the bytes that came before that wait and have not
    // been read since; none once a read or purge took them.
    int oldBytes_ GUARDED_BY(mutex_) = 0;
};

}  // namespace ortavo
