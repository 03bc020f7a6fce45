#include "link/posix/InputWatch.h"

#include "link/Deadline.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace ortavo {
namespace {

// oldBytes_ when nothing tells how many bytes came before the main thread's last wait.
constexpr int kUnknownBytes = 1 << 30;

}  // namespace

TLineEvents TInputWatch::Wait(TComEvents mask) {
    TLineEvents gone;
    gone.Events = mask & evError;
    gone.LineGone = true;
    const bool input = (mask & evRxChar) != 0;
    if (calls_.WatchEvents(input) != 0)
        return gone;
    // No time-out: the thread sleeps until a byte arrives, the line goes away, a look is
    // asked for, or the stop.
    for (;;) {
        if (stopped_) {
            TLineEvents events;
            events.Stopped = true;
            return events;
        }
        TWatchReady ready;
        if (calls_.WaitEvents(ready) != 0 || ready.LineDown)
            return gone;
        bool look = false;
        if (ready.Woken) {
            TMutexLock lock(mutex_);
            look = std::exchange(look_, false);
        }
        if (!input || !(ready.Arrived || look))
            continue;
        TMutexLock lock(mutex_);
        if (!MayReport(ready.Arrived))
            continue;
        int count = 0;
        if (calls_.Waiting(count) != 0)
            return gone;
        // An arrival the main thread has read already, or a look at old bytes.
        if (count <= reported_)
            continue;
        reported_ = count;
        TLineEvents events;
        events.Events = evRxChar;
        return events;
    }
}

// During a hold the bytes are the main thread's; its hold's end asks for another look if
// they came after its last count. An arrival normally reaches the event thread during a hold
// only while the main thread is not asleep in its wait (its place has the arrival then);
// the wake-up is for a kernel that wakes the places in another order, and the main thread
// counts again before it sleeps when something was left alone since its last count.
bool TInputWatch::MayReport(bool arrived) {
    if (held_) {
        skipped_ = true;
        if (arrived && mainAsleep_)
            calls_.WakeOwn();
        return false;
    }
    // Had the main thread's place missed the arrival, its next wait asks the driver first.
    if (arrived)
        oldBytes_ = kUnknownBytes;
    return true;
}

void TInputWatch::Stop() {
    stopped_ = true;
    calls_.WakeEvents();
}

void TInputWatch::Nudge() {
    look_ = true;
    calls_.WakeEvents();
}

void TInputWatch::Hold() {
    TMutexLock lock(mutex_);
    StartHold();
}

void TInputWatch::StartHold() {
    if (!held_)
        skipped_ = false;
    held_ = true;
}

void TInputWatch::Release() {
    TMutexLock lock(mutex_);
    EndHold(0);
}

// Arrivals during the main thread's wait reached its place only, so the event thread is
// told of bytes the main thread leaves waiting, and of a failure (a line that has gone away
// fails the look too). Nothing is said when nothing waits: the common case of a reply read
// whole needs no system call.
void TInputWatch::EndHold(int waiting) {
    if (!held_)
        return;
    held_ = false;
    if (skipped_ || waiting != 0)
        Nudge();
    skipped_ = false;
}

void TInputWatch::Consumed(int count) {
    TMutexLock lock(mutex_);
    oldBytes_ = std::max(oldBytes_ - count, 0);
    if (count < reported_) {
        // Bytes the event thread reported are still there.
        Nudge();
    }
    // Bytes that arrived after the event thread's look have their arrival in its place.
    reported_ = 0;
}

void TInputWatch::Flushed() {
    TMutexLock lock(mutex_);
    oldBytes_ = 0;
    reported_ = 0;
}

int TInputWatch::WaitFor(int count, std::chrono::milliseconds timeout, TWaitResult& result) {
    result = {};
    bool oldBytesMayWait = false;
    {
        TMutexLock lock(mutex_);
        StartHold();
        oldBytesMayWait = oldBytes_ > 0;
    }
    result.Ready = count <= 0;
    int error = 0;
    // Bytes that have come since the last wait wake the place at once; only older ones have
    // to be counted first.
    if (!result.Ready && oldBytesMayWait)
        error = CountHeld(count, result);
    if (error == 0 && !result.Ready)
        error = WaitUntilWaiting(count, timeout, result);
    TMutexLock lock(mutex_);
    EndHold(error != 0 ? -1 : result.Waiting);
    return error;
}

// Each read takes all that waits (or fills the buffer), so each later arrival wakes the
// place anew; bytes that arrive after the last read are the event thread's, told to it at the
// hold's end when it left them alone. A buffer filled leaves unknown bytes waiting.
int TInputWatch::ReadFor(char* buffer, int need, int size, std::chrono::milliseconds timeout,
                         TReadResult& result) {
    result = {};
    bool oldBytesMayWait = false;
    {
        TMutexLock lock(mutex_);
        StartHold();
        oldBytesMayWait = oldBytes_ > 0;
    }
    bool drained = true;
    bool read = false;
    int error = 0;
    if (oldBytesMayWait) {
        read = true;
        error = ReadHeld(buffer, size, result, drained);
    }
    if (error == 0 && result.Got < need) {
        read = true;
        error = ReadUntil(buffer, need, size, timeout, result, drained);
    }
    TMutexLock lock(mutex_);
    const bool unknown = error != 0 || !drained;
    if (read) {
        oldBytes_ = unknown ? kUnknownBytes : 0;
        // Bytes that arrived after the event thread's look have their arrival in its place.
        reported_ = 0;
    }
    EndHold(unknown ? -1 : 0);
    return error;
}

// Once the limit has passed, what came by then is read as any other bytes would be.
int TInputWatch::ReadUntil(char* buffer, int need, int size, std::chrono::milliseconds timeout,
                           TReadResult& result, bool& drained) {
    const TDeadline deadline(std::max(timeout, std::chrono::milliseconds::zero()));
    for (;;) {
        TWatchReady ready;
        bool over = false;
        if (const int error = AwaitNews(deadline, ready, over))
            return error;
        if (over)
            return ReadHeld(buffer, size, result, drained);
        if (const int error = ReadHeld(buffer, size, result, drained))
            return error;
        if (result.Got >= need)
            return 0;
        if (ready.LineDown)
            return EIO;
    }
}

// Under the lock, as a count is: an arrival the event thread leaves alone from now on is one
// that this read may have missed.
int TInputWatch::ReadHeld(char* buffer, int size, TReadResult& result, bool& drained) {
    TMutexLock lock(mutex_);
    skipped_ = false;
    mainAsleep_ = false;
    const int room = size - result.Got;
    int got = 0;
    const int error = calls_.Read(buffer + result.Got, room, got);
    if (error != 0) {
        result.ReadFailed = true;
        return error;
    }
    result.Got += got;
    drained = got < room;
    return 0;
}

// Each arrival wakes the place once; the count decides. An arrival since the caller's count
// is in the place already, so the wait comes first. A hang-up ends the wait.
int TInputWatch::WaitUntilWaiting(int count, std::chrono::milliseconds timeout,
                                  TWaitResult& result) {
    const TDeadline deadline(std::max(timeout, std::chrono::milliseconds::zero()));
    for (;;) {
        TWatchReady ready;
        bool over = false;
        if (const int error = AwaitNews(deadline, ready, over))
            return error;
        if (over)
            return 0;
        const bool terminal = ready.Arrived || ready.LineDown;
        const int error = CountHeld(count, result);
        // The arrivals of the bytes waiting now are taken from the place.
        if (terminal) {
            TMutexLock lock(mutex_);
            oldBytes_ = error == 0 ? result.Waiting : kUnknownBytes;
        }
        if (error != 0 || result.Ready)
            return error;
        if (ready.LineDown)
            return EIO;
    }
}

// What the event thread left alone since the last look may not be in the place: then the
// caller looks at once, with ready empty. Otherwise the place is waited on until it tells
// something new or the deadline passes (over).
int TInputWatch::AwaitNews(const TDeadline& deadline, TWatchReady& ready, bool& over) {
    for (;;) {
        const int leftMs = deadline.LeftMs();
        over = leftMs == 0;
        if (over)
            return 0;
        bool recount = false;
        {
            TMutexLock lock(mutex_);
            recount = skipped_;
            mainAsleep_ = !recount;
        }
        ready = TWatchReady{};
        if (recount)
            return 0;
        if (const int error = calls_.WaitOwn(leftMs, ready))
            return error;
        if (!NothingNew(ready))
            return 0;
    }
}

// A wait that ended with nothing at the place (its time-out, an interruption) leaves the
// count as it was, unless the event thread left something alone meanwhile: every byte that
// came since the last count has its arrival at the place, or was left alone there. An
// arrival the event thread leaves alone from now on is told to it again at the hold's end.
bool TInputWatch::NothingNew(const TWatchReady& ready) {
    if (ready.Arrived || ready.LineDown || ready.Woken)
        return false;
    TMutexLock lock(mutex_);
    if (skipped_)
        return false;
    mainAsleep_ = false;
    return true;
}

// Under the lock, so that an arrival the event thread leaves alone from now on is one that
// this count may have missed.
int TInputWatch::CountHeld(int count, TWaitResult& result) {
    TMutexLock lock(mutex_);
    const int error = calls_.Waiting(result.Waiting);
    result.Ready = error == 0 && result.Waiting >= count;
    skipped_ = false;
    mainAsleep_ = false;
    return error;
}

}  // namespace ortavo
