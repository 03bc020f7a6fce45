#pragma once
// The bytes a device still owes a battery query that gave up waiting for its reply.
//
// The device answers its commands in order, and nothing in a byte tells which command it
// answers. A battery reply that comes after its query's time-out would therefore be taken
// for whatever is read next: the next battery reply (a wrong voltage, or one made of half
// of each reply) or the start of a firmware line. So the port keeps one debt:
//
// - A battery query that gives up opens it: the reply bytes still missing (2 minus those
//   that came), owed until kGrace after the give-up.
// - Until then the first bytes that arrive, as many as are owed, are the late rest of that
//   reply and are dropped, wherever they show up: handed over between commands, or while
//   the next query (battery or firmware) waits for them before its own command.
// - That query waits no longer than the deadline and ends the debt: what it reads after its
//   command, or what its firmware line is made of, answers its own command.
// - A byte that comes after the deadline is owed to nobody and goes where any stray byte
//   goes.
//
// Two timelines, times after the give-up, each with the next query started at once:
//
//          device 0.3 s late                       device silent
//   0 s    2 bytes owed until 2 s;                 2 bytes owed until 2 s;
//          the next query waits for them           the next query waits for them
//   0.3 s  they come and are dropped; the query    -
//          ends the debt, sends its own command
//   2 s                                            deadline: the query ends the debt and
//                                                  sends its own command
//
// Only the main thread uses it: the queries and the hand-over of received bytes. It reads no
// clock: every time is the caller's, the moment bytes arrived or a query gave up.

#include <chrono>
#include <cstddef>

namespace ortavo {

class TReplyDebt {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds kGrace{2000};

    // A query gave up at gaveUp with owed reply bytes still missing; what an earlier query
    // was owed is over by then (every query ends the debt before its own command).
    void Open(int owed, Clock::time_point gaveUp);

    // Nothing is owed any more, whenever bytes arrive: a hand-over queued for an arrival
    // before the end may run after it and find later bytes waiting, which are not owed.
    void End() { owed_ = 0; }

    // How many bytes are owed to bytes that arrive at at: 0 once the deadline has passed.
    int OwedAt(Clock::time_point at) const;
    Clock::time_point Deadline() const { return deadline_; }

    // count bytes arrived at at, in order: returns how many of them, from the first, are
    // owed, and counts them off.
    int CountOff(std::size_t count, Clock::time_point at);

    // Every byte counted off since the port was made: what the rule has dropped.
    long long Dropped() const { return dropped_; }

private:
    int owed_ = 0;
    Clock::time_point deadline_{};
    long long dropped_ = 0;
};

}  // namespace ortavo
