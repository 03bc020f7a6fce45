#include "QuerySession.h"

#include "ClosingPeriod.h"
#include "DeviceQueries.h"
#include "EComPort.h"
#include "ENoAnswer.h"
#include "Exception.h"
#include "FixedPointText.h"
#include "PortErrorText.h"
#include "QueryReport.h"
#include "TrailingBytes.h"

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

}  // namespace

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

template <typename Query>
TQueryResult TQuerySession::Run(const char* command, Query query) {
    TQueryResult result;
    result.Command = command;
    const auto start = Clock::now();
    try {
        port_.SetConnected(true);
        recorder_.bytes.clear();
        query(result);
    } catch (const ENoAnswer& error) {
        result.Error = WithClosingPeriod(error.Message());
        result.Exit = kExitNoAnswer;
    } catch (const EComPort& error) {
        result.Error = PortErrorText(error, portName_);
        result.Exit = kExitPortFailed;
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

TQueryResult TQuerySession::Battery(const TVoltLimits& limits, bool lenient) {
    return Run("battery", [&](TQueryResult& result) {
        const TBatteryReply reply = AskBattery(port_);
        result.Raw = reply.Bytes;
        if (!reply.Whole())
            throw ENoAnswer(PartialBatteryReply(reply.Bytes));
        result.Extra = ReadTrailingBytes(port_, QuietWindow(port_.LineSettings()));
        if (!result.Extra.empty() && !lenient)
            throw ENoAnswer(MoreThanAReply(reply.Bytes, result.Extra));
        result.Volts = BatteryVolts(static_cast<std::uint8_t>(reply.Bytes[0]),
                                    static_cast<std::uint8_t>(reply.Bytes[1]));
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
        } else if (result.Raw.empty()) {
            throw ENoAnswer("The device did not answer the firmware query");
        } else {
            throw ENoAnswer("The device did not answer the firmware query (" +
                            HexBytes(result.Raw) + " came, no CR LF)");
        }
    });
}

}  // namespace ortavo::query
