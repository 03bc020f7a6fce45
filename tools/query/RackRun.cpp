#include "tools/query/RackRun.h"

#include "base/ClosingPeriod.h"
#include "tools/query/CsvLog.h"
#include "link/EComPort.h"
#include "base/Exception.h"
#include "tools/query/JUnitReport.h"
#include "tools/query/PortArrival.h"
#include "tools/query/PortErrorText.h"
#include "tools/query/QueryLoop.h"
#include "tools/query/QueryOutput.h"
#include "tools/query/QueryReport.h"
#include "tools/query/QuerySession.h"
#include "tools/query/RunStop.h"
#include "tools/query/SlotDevice.h"
#include "tools/query/SlotIdentity.h"
#include "tools/query/SlotQuery.h"
#include "tools/query/SlotReport.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace ortavo::query {
namespace {

using Clock = TQueryLoop::Clock;

// As a shell reports a process that the signal killed: 130 for Ctrl+C, 143 for SIGTERM.
int ExitForSignal(int signal) {
    return 128 + signal;
}

// What every slot's thread adds to, under one lock: the queries done, in each slot's order,
// the CSV log, the summary and the weightiest exit status so far. Each query is told as it
// comes, so a long --repeat shows its values while it runs.
class TRunRecord {
public:
    // Raises what TCsvLog raises.
    TRunRecord(const TQueryOptions& options, std::size_t slots, bool rackForm)
        : options_(options), rackForm_(rackForm), bySlot_(slots) {
        if (options.CsvPath)
            csv_.emplace(*options.CsvPath);
    }

    void Add(std::size_t slot, const TSlotQuery& query) {
        const std::lock_guard lock(mutex_);
        bySlot_[slot].push_back(query);
        summary_.Add(query.Result);
        exit_ = std::max(exit_, static_cast<int>(query.Result.Exit));
        Tell(query);
        if (csv_) {
            try {
                csv_->Append(query);
            } catch (const std::exception& error) {
                // Told once; the queries go on, their values reach the output still.
                PrintError(WithClosingPeriod(error.what()));
                csv_.reset();
                exit_ = std::max(exit_, static_cast<int>(kExitOtherFailure));
            }
        }
    }

    // A failure of the slot outside its queries (its close, its set-up).
    void Fail(const std::string& slotName, const std::string& error, TExitCode exit) {
        const std::lock_guard lock(mutex_);
        PrintError(rackForm_ ? SlotErrorLine(slotName, error) : error);
        exit_ = std::max(exit_, static_cast<int>(exit));
    }

    void Finished() {
        const std::lock_guard lock(mutex_);
        ++finished_;
    }
    std::size_t FinishedCount() {
        const std::lock_guard lock(mutex_);
        return finished_;
    }

    // After every slot's thread has ended.
    int Exit() const { return exit_; }
    const TQuerySummary& Summary() const { return summary_; }
    // In the slots' order, each slot's in the order asked.
    std::vector<TSlotQuery> Queries() const {
        std::vector<TSlotQuery> all;
        for (const auto& queries : bySlot_)
            all.insert(all.end(), queries.begin(), queries.end());
        return all;
    }

private:
    void Tell(const TSlotQuery& query) {
        const TQueryResult& result = query.Result;
        if (options_.Json)
            PrintLine(stdout, rackForm_ ? SlotJsonLine(query) : JsonLine(result));
        else if (result.Value)
            PrintLine(stdout, rackForm_ ? SlotValueLine(query) : PlainText(*result.Value));
        if (!result.Error.empty())
            PrintError(rackForm_ ? SlotErrorLine(query) : result.Error);
    }

    const TQueryOptions& options_;
    const bool rackForm_;
    std::mutex mutex_;
    std::optional<TCsvLog> csv_;
    std::vector<std::vector<TSlotQuery>> bySlot_;
    TQuerySummary summary_;
    int exit_ = kExitOk;
    std::size_t finished_ = 0;
};

class TSlotRun {
public:
    TSlotRun(const TQueryOptions& options, const TSlot& slot, std::size_t index, TStop& stop,
             TRunRecord& record)
        : options_(options), slot_(slot), index_(index), stop_(stop), record_(record) {}

    // On the slot's own thread; raises nothing.
    void operator()() {
        try {
            identity_ = SlotIdentity(slot_.Settings.Port);
            TQueryLoop loop(stop_.Handle());
            TQuerySession session(loop, slot_.Settings);
            session.OnSettled = [this](TQueryResult result) { RecordOpen(std::move(result)); };
            try {
                AskAll(loop, session);
            } catch (...) {
                session.Settle();
                throw;
            }
            session.Settle();
            CloseWithFailureTold(session);
        } catch (const Exception& error) {
            record_.Fail(slot_.Name, WithClosingPeriod(error.Message()), kExitOtherFailure);
        } catch (const std::exception& error) {
            record_.Fail(slot_.Name, WithClosingPeriod(error.what()), kExitOtherFailure);
        }
    }

private:
    // A battery query that the next one follows at once leaves the look at the bytes behind
    // its reply to that query's settling pause; its line comes once the look has ended, at
    // the end of that pause when nothing came, and always before the next query's own. The last
    // query of the run and one before an --interval pause look at once, as on their own.
    void AskAll(TQueryLoop& loop, TQuerySession& session) {
        const TVoltLimits limits{options_.MinVolts, options_.MaxVolts};
        for (int i = 0; i < options_.Repeat; ++i) {
            if (i > 0 && options_.IntervalMs > 0 &&
                !loop.Pause(Clock::now() + std::chrono::milliseconds(options_.IntervalMs)))
                return;
            const bool pauseAfter = i + 1 == options_.Repeat || options_.IntervalMs > 0;
            for (std::size_t c = 0; c < options_.Commands.size(); ++c) {
                // What the port's event thread handed over meanwhile (the line gone, say) is
                // run first, as the loop's look for the stop would; the stop itself is looked
                // at without a system call.
                loop.HandOver().Drain();
                if (stop_.Raised() || (options_.WaitSeconds && !AwaitPort(loop, session)))
                    return;
                TSlotQuery query{
                    slot_.Name, slot_.Settings.Port, identity_, std::chrono::system_clock::now(), {}};
                const bool nextAtOnce = !(pauseAfter && c + 1 == options_.Commands.size());
                if (options_.Commands[c] == TQueryCommand::Battery && nextAtOnce) {
                    std::optional<TQueryResult> result =
                        session.BatteryThenNext(limits, options_.Lenient);
                    if (!result) {
                        open_ = std::move(query);
                        if (!OutputOk())
                            return;
                        continue;
                    }
                    query.Result = std::move(*result);
                } else {
                    query.Result = options_.Commands[c] == TQueryCommand::Battery
                                       ? session.Battery(limits, options_.Lenient)
                                       : session.Firmware();
                }
                if (query.Result.Exit == kExitInterrupted)
                    return;
                record_.Add(index_, query);
                if (!OutputOk())
                    return;
            }
        }
    }

    // The query whose look behind its reply has ended.
    void RecordOpen(TQueryResult result) {
        if (!open_)
            return;
        open_->Result = std::move(result);
        record_.Add(index_, *open_);
        open_.reset();
    }

    // False once no reader is left for any slot's values: the run stops.
    bool OutputOk() {
        if (OutputError() == 0)
            return true;
        stop_.Raise();
        return false;
    }

    // A port that is not there is waited for, then given time to settle; one that went away
    // is closed first, so that the query opens what appeared. False when the run was stopped.
    bool AwaitPort(TQueryLoop& loop, TQuerySession& session) {
        if (PortIsThere(slot_.Settings.Port))
            return true;
        session.Settle();
        try {
            session.Close();
        } catch (const EComPort&) {
            // The device is gone: there is no line left to give back its settings to.
        }
        const auto deadline =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(*options_.WaitSeconds));
        switch (WaitForPort(slot_.Settings.Port, deadline, stop_.Handle())) {
            case TArrival::Stopped: return false;
            // The query tells why the port cannot be opened, as without --wait.
            case TArrival::TimedOut: return true;
            case TArrival::Present: break;
        }
        // Plugged back, it may be another adapter.
        identity_ = SlotIdentity(slot_.Settings.Port);
        return loop.Pause(Clock::now() + std::chrono::milliseconds(options_.SettleMs));
    }

    void CloseWithFailureTold(TQuerySession& session) {
        try {
            session.Close();
        } catch (const EComPort& error) {
            record_.Fail(slot_.Name, PortErrorText(error, slot_.Settings.Port), kExitPortFailed);
        } catch (const Exception& error) {
            record_.Fail(slot_.Name, WithClosingPeriod(error.Message()), kExitPortFailed);
        }
    }

    const TQueryOptions& options_;
    const TSlot& slot_;
    const std::size_t index_;
    TStop& stop_;
    TRunRecord& record_;
    TIdentity identity_;
    std::optional<TSlotQuery> open_;  // asked, its result still open in the session
};

// The plain output is the values alone, one a line, for a script to read; the summary is
// for the one who watches, like the error lines. JSON tells it by its key, last.
void PrintSummary(const TQueryOptions& options, const TQuerySummary& summary, bool interrupted) {
    if (options.Json)
        PrintLine(stdout, summary.JsonLine(interrupted));
    else if (options.RepeatGiven || interrupted)
        PrintError(summary.TextLine(interrupted));
}

std::string SuiteName(const TQueryOptions& options) {
    if (options.RackPath)
        return std::filesystem::path(*options.RackPath).stem().string();
    return "ortavo-query";
}

}  // namespace

int RunSlots(const TQueryOptions& options, const std::vector<TSlot>& slots) {
    // First of all: it blocks the end signals before any other thread exists.
    TQueryLoop loop;
    const auto start = Clock::now();
    // Before anything is opened: a second thread on one device would take the other's replies.
    CheckDistinctDevices(slots);
    const bool rackForm = slots.size() > 1 || options.RackPath || options.Commands.size() > 1;
    TRunRecord record(options, slots.size(), rackForm);
    TStop stop;

    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        threads.emplace_back([&, i] {
            TSlotRun(options, slots[i], i, stop, record)();
            record.Finished();
            loop.WakeMainThread();
        });
    }
    const auto allDone = [&] { return record.FinishedCount() == slots.size(); };
    while (!allDone() && !loop.Interrupted())
        loop.RunUntil(Clock::now() + std::chrono::hours(1), allDone);
    if (loop.Interrupted())
        stop.Raise();
    for (std::thread& thread : threads)
        thread.join();

    const bool interrupted = loop.EndSignal() != 0;
    int exit = record.Exit();
    // After an output failure the summary would count values that the reader never got; main
    // tells why.
    if (OutputError() == 0)
        PrintSummary(options, record.Summary(), interrupted);
    if (options.JUnitPath) {
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        try {
            WriteReportFile(*options.JUnitPath,
                            JUnitXml(SuiteName(options), record.Queries(), seconds, interrupted));
        } catch (const std::exception& error) {
            PrintError(WithClosingPeriod(error.what()));
            exit = std::max(exit, static_cast<int>(kExitOtherFailure));
        }
    }
    return interrupted ? ExitForSignal(loop.EndSignal()) : exit;
}

}  // namespace ortavo::query
