// The input watch's hold (a command's reply, from before the command leaves to the read of
// the reply) against a model of the kernel's two wait places, in both orders in which a
// kernel may tell them of an arrival: the main thread's place first, as Linux does with the
// port's instances, and the event thread's first, which Linux does not do and so no test on
// a real terminal reaches. Whatever the order, the reply is the main thread's and the event
// thread is told, once the hold ends, of exactly what the main thread left: only the cost
// differs.

#include "link/posix/InputWatch.h"
#include "link/posix/WatchCalls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace ortavo {
namespace {

using namespace std::chrono_literals;

enum class TOrder { MainFirst, EventsFirst };
enum TPlace { kOwn = 0, kEvents = 1 };

// The kernel's side as IWatchCalls sees it: a terminal's input count and two edge-triggered
// places. An arrival is queued in each place that watches input, in the order given, up to
// and including the first with a thread asleep in it, which wakes. Counts what the watch
// asks of it, and what the test's event thread reports.
class ModelKernel final : public IWatchCalls {
public:
    explicit ModelKernel(TOrder order) : order_(order) {}

    // --- IWatchCalls -----------------------------------------------------------------------
    int Setup() override {
        std::lock_guard lock(mutex_);
        places_[kOwn].input = true;
        return 0;
    }
    int Waiting(int& count) override {
        std::lock_guard lock(mutex_);
        if (std::this_thread::get_id() != eventThread_)
            ++mainAsks_;
        count = static_cast<int>(input_.size());
        return driverFails_ ? EIO : 0;
    }
    int Read(char* buffer, int size, int& got) override {
        std::lock_guard lock(mutex_);
        if (std::this_thread::get_id() != eventThread_)
            ++mainAsks_;
        got = 0;
        if (driverFails_)
            return EIO;
        got = std::min(size, static_cast<int>(input_.size()));
        input_.copy(buffer, static_cast<std::size_t>(got));
        input_.erase(0, static_cast<std::size_t>(got));
        if (!onRead_.empty())
            ArriveLocked(std::exchange(onRead_, std::string()));
        return 0;
    }
    int WatchEvents(bool input) override {
        std::lock_guard lock(mutex_);
        places_[kEvents].input = input;
        return 0;
    }
    int WaitEvents(TWatchReady& ready) override {
        std::unique_lock lock(mutex_);
        eventThread_ = std::this_thread::get_id();
        Place& place = places_[kEvents];
        Sleep(lock, kEvents, nullptr);
        ready = {};
        ready.Arrived = std::exchange(place.arrival, false);
        ready.Woken = std::exchange(place.woken, false);
        ++eventWakes_;
        return 0;
    }
    void WakeEvents() override { Wake(kEvents); }
    int WaitOwn(int timeoutMs, TWatchReady& ready) override {
        std::unique_lock lock(mutex_);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        Sleep(lock, kOwn, &end);
        // One entry a call, as the port's wait asks for one.
        Place& place = places_[kOwn];
        ready = {};
        if (place.arrival)
            ready.Arrived = std::exchange(place.arrival, false);
        else if (place.woken)
            ready.Woken = std::exchange(place.woken, false);
        else
            ++sleptOut_;
        return 0;
    }
    void WakeOwn() override {
        Wake(kOwn);
        std::lock_guard lock(mutex_);
        ++kicks_;
    }

    // --- The device and the test -----------------------------------------------------------
    void Arrive(const std::string& bytes) {
        std::lock_guard lock(mutex_);
        ArriveLocked(bytes);
    }
    // bytes arrive as soon as the main thread falls asleep in its wait.
    void ArriveOnceMainSleeps(std::string bytes) {
        std::lock_guard lock(mutex_);
        onMainAsleep_ = std::move(bytes);
    }
    // bytes arrive right after the main thread's next read.
    void ArriveAfterRead(std::string bytes) {
        std::lock_guard lock(mutex_);
        onRead_ = std::move(bytes);
    }
    // A read of the main thread's outside the watch.
    void Take(int count) {
        std::lock_guard lock(mutex_);
        input_.erase(0, static_cast<std::size_t>(count));
    }
    void FailDriver() {
        std::lock_guard lock(mutex_);
        driverFails_ = true;
    }

    // What the event thread did: called by it.
    void Reported(const TLineEvents& events) {
        std::lock_guard lock(mutex_);
        if (events.Events & evRxChar)
            ++reports_;
        if (events.LineGone || events.Stopped)
            ended_ = true;
        lineGone_ = lineGone_ || events.LineGone;
        changed_.notify_all();
    }
    // Until the event thread has taken everything it was told and sleeps again, or has
    // ended.
    bool Settle() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 2s, [&] {
            const Place& place = places_[kEvents];
            return ended_ || (place.asleep && !place.arrival && !place.woken);
        });
    }

    struct TCounts {
        int reports = 0;
        int eventWakes = 0;
        int kicks = 0;
        int sleptOut = 0;  // the main thread's waits that ended at their time-out
        int mainAsks = 0;  // what the main thread asked the driver
        bool lineGone = false;
    };
    TCounts Counts() {
        std::lock_guard lock(mutex_);
        return {reports_, eventWakes_, kicks_, sleptOut_, mainAsks_, lineGone_};
    }

private:
    struct Place {
        bool input = false;    // watches the terminal's input
        bool arrival = false;  // an arrival is queued
        bool woken = false;    // the wake-up is set
        bool asleep = false;
    };

    void ArriveLocked(const std::string& bytes) {
        input_ += bytes;
        const std::array<TPlace, 2> order = order_ == TOrder::MainFirst
                                                ? std::array<TPlace, 2>{kOwn, kEvents}
                                                : std::array<TPlace, 2>{kEvents, kOwn};
        for (const TPlace at : order) {
            Place& place = places_[at];
            if (!place.input)
                continue;
            place.arrival = true;
            if (place.asleep)
                break;
        }
        changed_.notify_all();
    }
    void Wake(TPlace at) {
        std::lock_guard lock(mutex_);
        places_[at].woken = true;
        changed_.notify_all();
    }
    // Sleeps at the place until something is queued there, or end has passed.
    void Sleep(std::unique_lock<std::mutex>& lock, TPlace at,
               const std::chrono::steady_clock::time_point* end) {
        Place& place = places_[at];
        const auto ready = [&] { return place.arrival || place.woken; };
        if (ready())
            return;
        place.asleep = true;
        changed_.notify_all();
        if (at == kOwn && !onMainAsleep_.empty())
            ArriveLocked(std::exchange(onMainAsleep_, std::string()));
        if (end)
            changed_.wait_until(lock, *end, ready);
        else
            changed_.wait(lock, ready);
        place.asleep = false;
    }

    const TOrder order_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::array<Place, 2> places_;
    std::string input_;  // what waits in the terminal
    bool driverFails_ = false;
    std::string onRead_;
    std::string onMainAsleep_;
    int reports_ = 0;
    int eventWakes_ = 0;
    int kicks_ = 0;
    int sleptOut_ = 0;
    int mainAsks_ = 0;
    std::thread::id eventThread_;
    bool lineGone_ = false;
    bool ended_ = false;
};

// The port's event thread as far as the watch goes: reports, until stopped or gone.
class EventThread {
public:
    EventThread(TInputWatch& watch, ModelKernel& kernel)
        : watch_(watch), thread_([&watch, &kernel] {
              for (;;) {
                  const TLineEvents events = watch.Wait(evRxChar);
                  kernel.Reported(events);
                  if (events.Stopped || events.LineGone)
                      break;
              }
          }) {}
    ~EventThread() {
        watch_.Stop();
        thread_.join();
    }

private:
    TInputWatch& watch_;
    std::thread thread_;
};

// Each case is one hold: a command (the hold before it is written, then the read of a reply
// of two bytes, with room for more behind it), or a look for a byte that the main thread
// leaves waiting (the look behind a reply in the next query's pause). The event thread is
// asleep at the start.
TEST(InputWatchHold, TheReplyIsTheMainThreadsAndTheEventThreadIsToldWhatIsLeftInEitherOrder) {
    constexpr int kAny = -1;  // a race of the test's two threads decides
    struct TCost {
        int eventWakes;  // the event thread's wake-ups from the hold on (or kAny)
        int kicks;       // wake-ups of the main thread's wait by the event thread
        int asks;        // the main thread's counts and reads of the driver during the hold
    };
    enum TKind { kCommand, kLook };
    const struct {
        const char* name;
        TKind kind;
        std::string beforeHold;  // came before the command (the event thread's)
        std::string beforeWait;  // came once the command left, before the main thread sleeps
        std::string duringWait;  // came while the main thread sleeps in its wait
        std::string afterRead;   // came right after the main thread's read, in the hold
        bool notSent;            // the command did not leave whole: no wait follows
        bool driverFails;        // the driver stops answering once the wait has begun
        std::chrono::milliseconds limit;
        bool whole;              // the reply came whole (a look: a byte came)
        std::string read;        // what the command's read took
        int reports;             // what the event thread reports after the hold began
        bool lineGone;           // the event thread ends with the line gone
        TCost mainFirst;
        TCost eventsFirst;
    } cases[] = {
        {"the reply while the main thread sleeps", kCommand, "", "", "AB", "", false, false,
         2000ms, true, "AB", 0, false, {0, 0, 1}, {1, 1, 1}},
        {"the reply before the main thread sleeps", kCommand, "", "AB", "", "", false, false,
         2000ms, true, "AB", 0, false, {1, 0, 1}, {1, 0, 1}},
        // What comes with the reply is read with it and is the caller's.
        {"the reply and more behind it", kCommand, "", "", "ABc", "", false, false, 2000ms,
         true, "ABc", 0, false, {0, 0, 1}, {1, 1, 1}},
        {"the reply and more than the room behind it", kCommand, "", "", "ABcdefghij", "",
         false, false, 2000ms, true, "ABcdefgh", 1, false, {1, 0, 1}, {2, 1, 1}},
        {"a byte right after the reply's read", kCommand, "", "", "AB", "x", false, false,
         2000ms, true, "AB", 1, false, {kAny, 0, 1}, {kAny, 1, 1}},
        {"half the reply by the limit", kCommand, "", "", "A", "", false, false, 100ms,
         false, "A", 0, false, {0, 0, 2}, {1, 1, 2}},
        {"no reply by the limit", kCommand, "", "", "", "", false, false, 50ms,
         false, "", 0, false, {0, 0, 1}, {0, 0, 1}},
        {"the driver fails during the wait", kCommand, "", "", "AB", "", false, true, 2000ms,
         false, "", 0, true, {1, 0, 1}, {2, 1, 1}},
        {"the command did not leave", kCommand, "", "", "", "", true, false, 2000ms,
         false, "", 0, false, {0, 0, 0}, {0, 0, 0}},
        {"the command did not leave, a byte came meanwhile", kCommand, "", "x", "", "", true,
         false, 2000ms, false, "", 1, false, {2, 0, 0}, {2, 0, 0}},
        // Edge-triggered: no new arrival tells of them, so the read comes first.
        {"the reply was waiting before the hold", kCommand, "AB", "", "", "", false, false,
         300ms, true, "AB", 0, false, {0, 0, 1}, {0, 0, 1}},
        // A wait that nothing ended early asks nothing: the place has every arrival since.
        {"a look that nothing meets", kLook, "", "", "", "", false, false, 50ms,
         false, "", 0, false, {0, 0, 0}, {0, 0, 0}},
        {"a look that meets a byte, left waiting", kLook, "", "", "x", "", false, false, 2000ms,
         true, "", 1, false, {1, 0, 1}, {2, 1, 1}},
        // Reported already: the look's end makes the event thread look, not report again.
        {"a look at bytes the event thread reported", kLook, "ab", "", "", "", false, false,
         50ms, true, "", 0, false, {1, 0, 1}, {1, 0, 1}},
    };
    constexpr int kRoom = 8;  // the reply and six bytes behind it
    for (const TOrder order : {TOrder::MainFirst, TOrder::EventsFirst}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) +
                         (order == TOrder::MainFirst ? ", main first" : ", events first"));
            ModelKernel kernel(order);
            TInputWatch watch(kernel);
            ASSERT_EQ(watch.Setup(), 0);
            EventThread events(watch, kernel);
            ASSERT_TRUE(kernel.Settle());
            if (!c.beforeHold.empty()) {
                kernel.Arrive(c.beforeHold);
                ASSERT_TRUE(kernel.Settle());
            }
            const ModelKernel::TCounts start = kernel.Counts();

            if (c.kind == kCommand)
                watch.Hold();
            if (!c.beforeWait.empty()) {
                kernel.Arrive(c.beforeWait);
                ASSERT_TRUE(kernel.Settle());
            }
            kernel.ArriveOnceMainSleeps(c.duringWait);
            kernel.ArriveAfterRead(c.afterRead);
            if (c.driverFails)
                kernel.FailDriver();
            if (c.notSent) {
                watch.Release();
            } else if (c.kind == kCommand) {
                char buffer[kRoom];
                TInputWatch::TReadResult result;
                const int error = watch.ReadFor(buffer, 2, kRoom, c.limit, result);
                EXPECT_EQ(error, c.driverFails ? EIO : 0);
                EXPECT_EQ(result.ReadFailed, c.driverFails);
                EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(result.Got)), c.read);
                EXPECT_EQ(result.Got >= 2, c.whole);
            } else {
                TInputWatch::TWaitResult result;
                EXPECT_EQ(watch.WaitFor(1, c.limit, result), 0);
                EXPECT_EQ(result.Ready, c.whole);
            }
            ASSERT_TRUE(kernel.Settle());

            const ModelKernel::TCounts end = kernel.Counts();
            EXPECT_EQ(end.reports - start.reports, c.reports) << "what the event thread reported";
            EXPECT_EQ(end.lineGone, c.lineGone);
            // A reply that is there is seen at once, never only once the limit has passed.
            const bool limitReached = !c.whole && !c.notSent && !c.driverFails;
            EXPECT_EQ(end.sleptOut - start.sleptOut > 0, limitReached)
                << "the main thread's wait slept out its limit";
            const TCost& cost = order == TOrder::MainFirst ? c.mainFirst : c.eventsFirst;
            if (cost.eventWakes != kAny) {
                EXPECT_EQ(end.eventWakes - start.eventWakes, cost.eventWakes)
                    << "event thread wake-ups";
            }
            EXPECT_EQ(end.kicks - start.kicks, cost.kicks) << "wake-ups of the main thread's wait";
            EXPECT_EQ(end.mainAsks - start.mainAsks, cost.asks) << "the main thread's asks";
        }
    }
}

// Outside a hold: bytes the event thread reported and the main thread read only in part are
// reported again, and a purge makes the next arrival new, in either order.
TEST(InputWatchHold, WhatAReadOrPurgeLeavesIsReportedAgain) {
    for (const TOrder order : {TOrder::MainFirst, TOrder::EventsFirst}) {
        SCOPED_TRACE(order == TOrder::MainFirst ? "main first" : "events first");
        ModelKernel kernel(order);
        TInputWatch watch(kernel);
        ASSERT_EQ(watch.Setup(), 0);
        EventThread events(watch, kernel);
        ASSERT_TRUE(kernel.Settle());

        kernel.Arrive("abc");
        ASSERT_TRUE(kernel.Settle());
        EXPECT_EQ(kernel.Counts().reports, 1);
        kernel.Take(1);
        watch.Consumed(1);
        ASSERT_TRUE(kernel.Settle());
        EXPECT_EQ(kernel.Counts().reports, 2) << "the two bytes left were not reported again";

        kernel.Take(2);
        watch.Flushed();
        kernel.Arrive("d");
        ASSERT_TRUE(kernel.Settle());
        EXPECT_EQ(kernel.Counts().reports, 3) << "the byte after the purge was not reported";
        EXPECT_EQ(kernel.Counts().kicks, 0);
    }
}

}  // namespace
}  // namespace ortavo
