#pragma once
// The input watch's system calls on Linux: each place is an edge-triggered epoll instance,
// so that an arrival is told once however long its bytes wait, and each wake-up an eventfd.
// Both instances watch the terminal with EPOLLEXCLUSIVE: Linux hands an arrival to the
// exclusive watchers in the order they were added, queues it in each it passes and stops at
// the first one with a thread asleep in it (how Linux works, not what it promises: the watch
// holds for either order).

#include "base/posix/FileDescriptor.h"
#include "link/posix/WatchCalls.h"

namespace ortavo {

class TEpollWatchCalls final : public IWatchCalls {
public:
    // fd stays owned by the caller and must outlive the calls.
    explicit TEpollWatchCalls(int fd) : fd_(fd) {}

    int Setup() override;
    int Waiting(int& count) override;
    int Read(char* buffer, int size, int& got) override;
    int WatchEvents(bool input) override;
    int WaitEvents(TWatchReady& ready) override;
    void WakeEvents() override;
    int WaitOwn(int timeoutMs, TWatchReady& ready) override;
    void WakeOwn() override;

private:
    const int fd_;
    TFileDescriptor events_;  // the event thread's epoll instance
    TFileDescriptor own_;     // the main thread's epoll instance
    TFileDescriptor wake_;    // the event thread's wake-up
    TFileDescriptor kick_;    // the main thread's wake-up
    int interest_ = -1;       // the event thread's interest in the terminal, -1 none yet
};

}  // namespace ortavo
