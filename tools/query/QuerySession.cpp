#include "QuerySession.h"

#include "ClosingPeriod.h"
#include "DeviceQueries.h"
#include "EComPort.h"
#include "EPortRefused.h"
#include "Exception.h"
#include "FixedPointText.h"

#include <chrono>
#include <exception>

namespace ortavo::query {
namespace {

using Clock = TQueryLoop::Clock;

constexpr int kVoltsDecimals = 2;  // as the window's readout shows them

// The battery query's own time-out raises code 3 without a system error number, a failing
// read carries the system's; so "did not answer" needs no look at the message's words.
TExitCode ExitFor(const EComPort& error) {
    return error.Code() == CE_ReadFailed && error.WinCode() == -1 ? kExitNoAnswer : kExitPortFailed;
}

// The window's text, and for a refused port what the window cannot say: which device it was
// and why it was not opened.
std::string ErrorText(const EComPort& error) {
    if (const auto* refused = dynamic_cast<const EPortRefused*>(&error))
        return WithClosingPeriod(error.Message() + ": " + refused->Reason());
    return WithClosingPeriod(error.Message());
}

std::string VoltsText(double volts) {
    return FixedPointText(volts, kVoltsDecimals);
}

// Plain decimal text of a limit or a reading for the limit message, without trailing zeros.
std::string Exact(double value) {
    std::string text = FixedPointText(value, 4);
    while (text.ends_with('0'))
        text.pop_back();
    if (text.ends_with('.'))
        text.pop_back();
    return text;
}

void CheckLimits(TQueryResult& result, const TVoltLimits& limits) {
    const double volts = *result.Volts;
    if (limits.Min && volts < *limits.Min)
        result.Error = "Battery voltage " + Exact(volts) + " V is below the minimum " +
                       Exact(*limits.Min) + " V";
    else if (limits.Max && volts > *limits.Max)
        result.Error = "Battery voltage " + Exact(volts) + " V is above the maximum " +
                       Exact(*limits.Max) + " V";
    if (!result.Error.empty())
        result.Exit = kExitOutOfLimits;
}

}  // namespace

TQuerySession::TQuerySession(TQueryLoop& loop, const TPortSettings& settings, ISerialSystem* system)
    : loop_(loop), port_(loop.HandOver(), system) {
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

template <typename Query>
TQueryResult TQuerySession::Run(const char* command, Query query) {
    TQueryResult result;
    result.Command = command;
    const auto start = Clock::now();
    try {
        port_.SetConnected(true);
        recorder_.bytes.clear();
        query(result);
    } catch (const EComPort& error) {
        result.Error = ErrorText(error);
        result.Exit = ExitFor(error);
    } catch (const Exception& error) {
        result.Error = WithClosingPeriod(error.Message());
        result.Exit = kExitOtherFailure;
    } catch (const std::exception& error) {
        result.Error = WithClosingPeriod(error.what());
        result.Exit = kExitOtherFailure;
    }
    result.Ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return result;
}

TQueryResult TQuerySession::Battery(const TVoltLimits& limits) {
    return Run("battery", [&](TQueryResult& result) {
        const auto reply = QueryBatteryReply(port_);
        result.Raw.assign(reply.begin(), reply.end());
        result.Volts = BatteryVolts(reply[0], reply[1]);
        result.Value = VoltsText(*result.Volts);
        CheckLimits(result, limits);
    });
}

// The window's firmware query returns right after its command, and the reply line reaches
// the framer through the hand-overs of the main loop; here the loop runs them until the
// first line, at most kFirmwareReplyTimeoutMs after the command went out.
TQueryResult TQuerySession::Firmware() {
    return Run("firmware", [&](TQueryResult& result) {
        lines_.clear();
        SendFirmwareQuery(port_, framer_);
        const auto deadline = Clock::now() + std::chrono::milliseconds(kFirmwareReplyTimeoutMs);
        const bool answered = loop_.RunUntil(deadline, [&] { return !lines_.empty(); });
        result.Raw = recorder_.bytes;
        if (const std::exception_ptr failure = port_.EventThreadFailure())
            std::rethrow_exception(failure);
        if (answered) {
            result.Value = lines_.front();
        } else if (loop_.Interrupted()) {
            result.Error = "Interrupted";
            result.Exit = kExitInterrupted;
        } else {
            throw EComPort(CE_ReadFailed, "The device did not answer the firmware query");
        }
    });
}

}  // namespace ortavo::query
