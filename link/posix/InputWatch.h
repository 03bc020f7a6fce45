#pragma once
// Watching a terminal for received bytes without spinning and without waking while the
// line is idle.
//
// poll on a terminal is level-triggered: bytes left waiting would keep it ready. Both threads
// therefore wait in edge-triggered epoll instances, which report a byte's arrival once. The
// event thread reports arrivals only: waiting bytes it has reported count as seen until the
// main thread reads or purges, after which every byte still waiting counts as new again.
// VMIN stays 1 throughout: readiness on a raw terminal means "VMIN bytes wait", and a wait
// for several bytes counts arrivals instead.
//
// While the main thread takes input itself (a held watch: from before a command is written
// to the read of its reply), the event thread leaves input alone, and the reply is meant to
// wake only the main thread, with no system call to say so. Both instances watch the
// terminal with EPOLLEXCLUSIVE, the main thread's first: Linux hands an arrival to the
// exclusive watchers in the order they were added, queues it in each it passes and stops at
// the first one with a thread asleep in it. So an arrival reaches the main thread's instance
// always and the event thread's only while the main thread does not wait; the main thread
// tells the event thread afterwards of bytes it left waiting. The order is how Linux works,
// not what it promises: where it differs, the event thread wakes during a hold and kicks the
// main thread's wait instead of reporting, so only the cost changes, not what arrives.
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
    // After a purge of input: nothing waits that would need looking at again. The main
    // thread purges around its commands, the event thread once at its end (its discard).
    void Flushed();

    // --- Main thread -----------------------------------------------------------------------
    // Holds the watch: arrivals from now on are the main thread's until the end of the next
    // WaitFor, or Consumed() after it. For a command whose reply is read next, so that the
    // reply does not wake the event thread. No system call.
    void Hold();
    // Ends a hold that no wait followed (a command that did not go out).
    void Release();

    // After a read of count bytes (0 for a failed one): the bytes still waiting count as new
    // and are reported again. Ends the hold that a WaitFor left for this read.
    void Consumed(int count);

    // What a wait for bytes saw.
    struct TWaitResult {
        bool Ready = false;  // count bytes were waiting
        int Waiting = 0;     // how many were, when Ready
    };
    // Blocks until count bytes are waiting or timeout has passed, with the watch held. With
    // resume false and count bytes waiting the hold lasts until Consumed(): for a read that
    // follows at once.
    int WaitFor(int count, std::chrono::milliseconds timeout, bool resume, TWaitResult& result);

private:
    int WatchInput(bool input);
    // Whether the event thread may report the arrival or look it woke for; kicks the main
    // thread's wait instead of an arrival while the watch is held.
    bool MayReportLocked(bool arrived);
    void HoldLocked();
    int WaitUntilWaiting(int count, std::chrono::milliseconds timeout, TWaitResult& result);
    // Whether count bytes wait now, during a hold; the error number of asking, 0 when it
    // answered.
    int CountHeld(int count, TWaitResult& result);
    // Ends a hold; waiting is what the wait left in the driver, -1 when unknown.
    void EndHoldLocked(int waiting);
    void NudgeLocked();

    const int fd_;
    TFileDescriptor events_;  // the event thread's epoll instance
    TFileDescriptor own_;     // the main thread's epoll instance
    TFileDescriptor wake_;    // makes the event thread look at stopped_ and look_
    TFileDescriptor kick_;    // ends the main thread's wait for a look at the driver
    int interest_ = -1;       // the event thread's interest in the terminal, -1 none yet
    std::atomic<bool> stopped_{false};
    std::mutex mutex_;      // guards every member below: both threads use them
    int reported_ = 0;      // waiting bytes the event thread has reported
    bool held_ = false;     // the main thread takes input itself
    bool skipped_ = false;  // the event thread left input alone since the hold's last count
    int heldWaiting_ = 0;   // what the held wait saw waiting, for the read that ends the hold
    bool mainAsleep_ = false;  // the main thread is in its epoll_wait, or about to be
    bool look_ = false;     // the event thread is to look at what waits, as after an arrival
    // The main thread's instance holds an arrival for every waiting byte that came after its
    // last wait took one: then a wait can go straight to the instance without first asking
    // the driver what waits. oldBytes_ bounds the bytes that came before that wait and have
    // not been read since; none once a read or purge took them.
    int oldBytes_ = 0;
};

}  // namespace ortavo
