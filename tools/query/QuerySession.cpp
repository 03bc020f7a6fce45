#include "tools/query/QuerySession.h"

#include "base/ClosingPeriod.h"
#include "link/DeviceQueries.h"
#include "link/EComPort.h"
#include "link/ENoAnswer.h"
#include "base/Exception.h"
#include "base/FixedPointText.h"
#include "tools/query/PortErrorText.h"
#include "tools/query/QueryReport.h"
#include "tools/query/TrailingBytes.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <exception>

namespace ortavo::query {
namespace {

using Clock = TQueryLoop::Clock;

constexpr int kVoltsDecimals = 2;  // as the window's readout shows them

std::string VoltsText(double volts) {
    return FixedPointText(volts, kVoltsDecimals);
}

// Plain decimal text of a limit for the limit message, without trailing zeros.
std::string Exact(double value) {
    return ShortFixedPointText(value, 4);
}

// The reading as printed is what a bench operator sees and sets limits by: 3.0996 V shows
// as 3.10 and passes --min-volts 3.10.
void CheckLimits(TQueryResult& result, const TVoltLimits& limits) {
    const std::string& shown = *result.Value;
    double volts = 0;
    std::from_chars(shown.data(), shown.data() + shown.size(), volts);
    if (limits.Min && volts < *limits.Min)
        result.Error =
            "Battery voltage " + shown + " V is below the minimum " + Exact(*limits.Min) + " V";
    else if (limits.Max && volts > *limits.Max)
        result.Error =
            "Battery voltage " + shown + " V is above the maximum " + Exact(*limits.Max) + " V";
    if (!result.Error.empty())
        result.Exit = kExitOutOfLimits;
}

// The window's time-out text, and how much of the reply came.
std::string PartialBatteryReply(const std::string& bytes) {
    std::string error = kBatteryNoAnswer;
    if (!bytes.empty())
        error += " (" + std::to_string(bytes.size()) + " of " + std::to_string(kBatteryReplySize) +
                 " reply bytes)";
    return error;
}

// The line stays short whatever a babbling device sends; the JSON's "extra" has them all.
std::string MoreThanAReply(const std::string& reply, const std::string& extra) {
    constexpr std::size_t kShown = 8;
    std::string error = "The device sent more bytes than a reply to the battery query (" +
                        std::to_string(extra.size()) + " after " + HexBytes(reply) + ": " +
                        HexBytes(extra.substr(0, kShown));
    if (extra.size() > kShown)
        error += " ...";
    return error + ")";
}

// The bytes that came, in the form the line always had while they all fit in the result.
std::string CutFirmwareReply(const std::string& kept, std::size_t beyond) {
    std::string error = "The device did not answer the firmware query (" + HexBytes(kept);
    if (beyond > 0)
        error += " ... came, " + std::to_string(kept.size()) + " of " +
                 std::to_string(kept.size() + beyond) + " bytes shown";
    else
        error += " came";
    return error + ", no CR LF)";
}

}  // namespace

void TQuerySession::TRecorder::RxBuf(const char* data, std::size_t size) {
    const std::size_t kept = std::min(size, kRawKept - std::min(kRawKept, bytes.size()));
    bytes.append(data, kept);
    beyond += size - kept;
}

TQuerySession::TQuerySession(TQueryLoop& loop, const TPortSettings& settings, ISerialSystem* system)
    : loop_(loop), port_(loop.HandOver(), system), portName_(settings.Port) {
    settings.ApplyTo(port_);
    framer_.SetComPort(&port_);
    framer_.OnPacket = [this](TComDataPacket*, const std::string& line) { lines_.push_back(line); };
    port_.RegisterLink(&recorder_);
}

TQuerySession::~TQuerySession() {
    try {
        Close();
    } catch (const std::exception&) {
        // The run's outcome is told already; a failing close at the very end changes nothing.
    }
    port_.UnRegisterLink(&recorder_);
}

void TQuerySession::Close() {
    port_.SetConnected(false);
}

namespace {

// Every failure of a query, or of the look behind its reply, gives its result the same error
// line and exit status.
template <typename Step>
void Guarded(TQueryResult& result, const std::string& portName, Step step) {
    try {
        step();
    } catch (const ENoAnswer& error) {
        result.Error = WithClosingPeriod(error.Message());
        result.Exit = kExitNoAnswer;
    } catch (const EComPort& error) {
        result.Error = PortErrorText(error, portName);
        result.Exit = kExitPortFailed;
    } catch (const Exception& error) {
        result.Error = WithClosingPeriod(error.Message());
        result.Exit = kExitOtherFailure;
    } catch (const std::exception& error) {
        result.Error = WithClosingPeriod(error.what());
        result.Exit = kExitOtherFailure;
    }
}

// Whole milliseconds, rounded up, so that a wait to end never ends before it.
std::chrono::milliseconds TimeLeft(Clock::time_point end) {
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()),
                    std::chrono::milliseconds::zero());
}

// A whole reply, once the bytes right behind it are known. Raises what makes it a failure.
void JudgeWholeReply(TQueryResult& result, const std::string& extra, const TVoltLimits& limits,
                     bool lenient) {
    result.Extra = extra;
    if (!result.Extra.empty() && !lenient)
        throw ENoAnswer(MoreThanAReply(result.Raw, result.Extra));
    result.Volts = BatteryVolts(static_cast<std::uint8_t>(result.Raw[0]),
                                static_cast<std::uint8_t>(result.Raw[1]));
    result.Value = VoltsText(*result.Volts);
    CheckLimits(result, limits);
}

}  // namespace

// The query before this one, if it left its verdict open, is settled before this one's result
// is returned, so that results come in the order asked.
template <typename Query>
TQueryResult TQuerySession::Run(const char* command, Query query) {
    previous_ = std::move(open_);
    open_.reset();
    TQueryResult result;
    result.Command = command;
    const auto start = Clock::now();
    const TDuringPause look = LookBehindPrevious();
    Guarded(result, portName_, [&] {
        port_.SetConnected(true);
        recorder_.Clear();
        query(result, look);
        // A wait in the pause that failed after the window: when the query's own steps did
        // not meet the failure again, it is still this query's.
        if (lookFailure_)
            std::rethrow_exception(lookFailure_);
    });
    lookFailure_ = nullptr;
    result.Ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // The query ended before its pause.
    if (previous_)
        SettlePrevious([&] { return ReadTrailingBytes(port_, previous_->Quiet); });
    return result;
}

template <typename ReadExtra>
void TQuerySession::SettlePrevious(ReadExtra extra) {
    TOpenVerdict open = std::move(*previous_);
    previous_.reset();
    Guarded(open.Result, portName_,
            [&] { JudgeWholeReply(open.Result, extra(), open.Limits, open.Lenient); });
    if (OnSettled)
        OnSettled(std::move(open.Result));
}

// Right behind a reply the window is still open when the next query begins: what is waiting
// then is looked at before the first purge would drop it, and the rest of the window is
// waited out in the settling pause that follows the purge, so that the run pays no time for
// it. Bytes waiting before the purge begin the burst; it is read as the wait at the query's
// end would read it. In the pause the wait lasts until the pause's end (or the window's, if
// later), so that it is the pause: an arrival before the window's end begins the burst, one
// after it answers nothing of that reply and is left for the purge after the pause (or, in
// the firmware query's pause, for the framer ahead of the reply).
TDuringPause TQuerySession::LookBehindPrevious() {
    if (!previous_)
        return {};
    int waiting = 0;
    std::exception_ptr failure;
    try {
        waiting = port_.ReceivedCount();
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    if (failure) {
        SettlePrevious([&]() -> std::string { std::rethrow_exception(failure); });
        return {};
    }
    if (waiting > 0) {
        SettlePrevious([&] { return ReadTrailingBytes(port_, previous_->Quiet); });
        return {};
    }
    if (Clock::now() >= previous_->WindowEnd) {
        SettlePrevious([] { return std::string(); });
        return {};
    }
    return [this](Clock::time_point pauseEnd) {
        const Clock::time_point windowEnd = previous_->WindowEnd;
        const auto quiet = previous_->Quiet;
        bool came = false;
        std::exception_ptr failure;
        try {
            came = port_.WaitForReceived(1, TimeLeft(std::max(pauseEnd, windowEnd)));
        } catch (const std::exception&) {
            failure = std::current_exception();
        }
        const bool inWindow = Clock::now() < windowEnd;
        if (failure && inWindow) {
            SettlePrevious([&]() -> std::string { std::rethrow_exception(failure); });
        } else if (came && inWindow) {
            SettlePrevious([&] { return ReadTrailingBytes(port_, quiet); });
        } else {
            // A failure after the window is this query's: its next step meets it again (the
            // watch has told the event thread too), as it would without the look; Run raises
            // it should the query end without.
            lookFailure_ = failure;
            SettlePrevious([] { return std::string(); });
        }
    };
}

void TQuerySession::Settle() {
    previous_ = std::move(open_);
    open_.reset();
    if (!previous_)
        return;
    const auto left = TimeLeft(previous_->WindowEnd);
    SettlePrevious([&] { return ReadTrailingBytes(port_, previous_->Quiet, left); });
}

TQueryResult TQuerySession::AskBatteryOnce(const TVoltLimits& limits, bool lenient, bool thenNext,
                                           bool& leftOpen) {
    leftOpen = false;
    return Run("battery", [&](TQueryResult& result, const TDuringPause& look) {
        const TBatteryReply reply = AskBattery(port_, look);
        result.Raw = reply.Bytes;
        if (!reply.Whole())
            throw ENoAnswer(PartialBatteryReply(reply.Bytes));
        const auto quiet = QuietWindow(port_.LineSettings());
        if (thenNext && reply.Behind == 0) {
            open_ = TOpenVerdict{{}, limits, lenient, quiet, Clock::now() + quiet};
            leftOpen = true;
            return;
        }
        JudgeWholeReply(result, ReadTrailingBytes(port_, quiet, quiet, reply.Trailing), limits,
                        lenient);
    });
}

TQueryResult TQuerySession::Battery(const TVoltLimits& limits, bool lenient) {
    bool leftOpen = false;
    return AskBatteryOnce(limits, lenient, false, leftOpen);
}

std::optional<TQueryResult> TQuerySession::BatteryThenNext(const TVoltLimits& limits,
                                                           bool lenient) {
    bool leftOpen = false;
    TQueryResult result = AskBatteryOnce(limits, lenient, true, leftOpen);
    if (!leftOpen)
        return result;
    open_->Result = std::move(result);
    return std::nullopt;
}

// The window's firmware query returns right after its command, and the reply line reaches
// the framer through the hand-overs of the main loop; here the loop runs them until the
// first line, at most kFirmwareReplyTimeoutMs after the command went out.
TQueryResult TQuerySession::Firmware() {
    return Run("firmware", [&](TQueryResult& result, const TDuringPause& look) {
        lines_.clear();
        SendFirmwareQuery(port_, framer_, look);
        const auto deadline = Clock::now() + std::chrono::milliseconds(kFirmwareReplyTimeoutMs);
        const bool answered = loop_.RunUntil(deadline, [&] { return !lines_.empty(); });
        result.Raw = recorder_.bytes;
        result.RawBeyond = recorder_.beyond;
        if (const std::exception_ptr failure = port_.EventThreadFailure())
            std::rethrow_exception(failure);
        if (answered) {
            result.Value = lines_.front();
        } else if (loop_.Interrupted()) {
            result.Error = "Interrupted";
            result.Exit = kExitInterrupted;
        } else if (result.Raw.empty()) {
            throw ENoAnswer("The device did not answer the firmware query");
        } else {
            throw ENoAnswer(CutFirmwareReply(result.Raw, result.RawBeyond));
        }
    });
}

}  // namespace ortavo::query
