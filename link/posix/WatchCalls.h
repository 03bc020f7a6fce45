#pragma once
// What the input watch (InputWatch.h) asks of the system, and nothing more: the count and the
// read of the terminal's waiting bytes and two wait places, one for each thread, each with a wake-up of
// its own. The watch's rules are written against this, so that they can be tried with every
// order in which a kernel may wake the two places (tests/link/posix/InputWatchTest.cpp);
// TEpollWatchCalls makes the calls.
//
// Every operation returns the system's error number, 0 for success.

namespace ortavo {

// What one wait at a wait place saw.
struct TWatchReady {
    bool Arrived = false;   // bytes arrived at the terminal since the place last told of it
    bool LineDown = false;  // the terminal hung up or failed
    bool Woken = false;     // the place's wake-up came (and has been taken)
};

class IWatchCalls {
public:
    virtual ~IWatchCalls() = default;

    // Makes the wake-ups and both places. The main thread's place watches the terminal's
    // input from here on, before the event thread's does: of the places that watch it, the
    // first is told of an arrival first. Called once, before anything else.
    virtual int Setup() = 0;

    // How many bytes wait in the terminal's input buffer.
    virtual int Waiting(int& count) = 0;
    // Reads what waits, at most size bytes, without waiting: got is 0 when nothing does. A
    // terminal that has hung up fails it.
    virtual int Read(char* buffer, int size, int& got) = 0;

    // --- The event thread's place ----------------------------------------------------------
    // Watches the terminal for arrivals and for its going away (input true), or only for its
    // going away. Nothing when it watches so already.
    virtual int WatchEvents(bool input) = 0;
    // Blocks until something is ready, without bound. Nothing ready: the wait was
    // interrupted.
    virtual int WaitEvents(TWatchReady& ready) = 0;
    // Any thread: makes the place's current or next wait return Woken.
    virtual void WakeEvents() = 0;

    // --- The main thread's place -----------------------------------------------------------
    // Blocks until something is ready or timeoutMs has passed. Nothing ready: the time-out,
    // or an interruption.
    virtual int WaitOwn(int timeoutMs, TWatchReady& ready) = 0;
    // Any thread: makes the place's current or next wait return Woken.
    virtual void WakeOwn() = 0;
};

}  // namespace ortavo
