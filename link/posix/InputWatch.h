#pragma once
// Watching a terminal for received bytes with poll, without spinning and without waking
// while the line is idle.
//
// poll on a terminal is level-triggered: bytes left waiting keep it ready. Bytes are
// therefore reported by arrival instead: the main thread tells the watch how many of the
// waiting bytes it has seen and left (Seen), and the watch sets VMIN one above that, so that
// poll wakes only when a further byte arrives (n_tty reports POLLIN once VMIN bytes are
// waiting, while non-blocking reads still return whatever is there). A read or a purge
// makes every byte that is still waiting count as new again (Consumed). With 255 or more
// seen bytes left, beyond what VMIN can say, input is not watched until the main thread
// reads or purges. While the main thread waits for bytes itself, the event thread does not
// watch input either; it could not hand anything over before that wait ends.

#include "ComTypes.h"
#include "FileDescriptor.h"
#include "SerialSystem.h"

#include <atomic>
#include <functional>
#include <mutex>

namespace ortavo {

class TInputWatch {
public:
    // fd stays owned by the caller and must outlive the watch. Raises code 1 when the
    // wake-up descriptor cannot be made.
    explicit TInputWatch(int fd);
    TInputWatch(const TInputWatch&) = delete;
    TInputWatch& operator=(const TInputWatch&) = delete;

    // --- Event thread ----------------------------------------------------------------------
    TLineEvents Wait(TComEvents mask);

    // --- Any thread ------------------------------------------------------------------------
    void Stop();

    // --- Main thread -----------------------------------------------------------------------
    void Seen(int unread);
    void Consumed();
    // Blocks until count bytes are waiting or timeoutMs has passed. Raises code 10.
    bool WaitFor(int count, int timeoutMs);

    // Runs change with the VMIN that watching needs now, under the lock that every termios
    // change of this descriptor takes, so that no change undoes another's VMIN.
    void ChangeTermios(const std::function<void(int readMinimum)>& change);

private:
    int WantedMinimumLocked() const;
    int ApplyMinimumLocked();
    TLineEvents Gone(TComEvents mask) const;
    void Wake();
    void DrainWake();

    const int fd_;
    TFileDescriptor wake_;
    std::mutex mutex_;
    int seen_ = 0;        // waiting bytes the main thread has seen and left
    int waitingFor_ = 0;  // VMIN of the main thread's own wait, 0 when none
    int applied_ = -1;    // the VMIN the terminal has, -1 when not known
    std::atomic<bool> stopped_{false};
};

}  // namespace ortavo
