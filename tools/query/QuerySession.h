#pragma once
// One open period of the port for ortavo-query: the port and the framer as the window holds
// them, the window's two queries on them, and the tool's verdict on each.

#include "link/ComDataPacket.h"
#include "link/ComLink.h"
#include "link/ComPort.h"
#include "link/DeviceQueries.h"
#include "config/PortSettings.h"
#include "tools/query/QueryLoop.h"
#include "tools/query/QueryResult.h"

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ortavo::query {

// The firmware reply must be complete this long after the command went out.
inline constexpr int kFirmwareReplyTimeoutMs = 1000;

struct TVoltLimits {
    std::optional<double> Min;
    std::optional<double> Max;
};

class TQuerySession {
public:
    // system: the platform's own when nullptr.
    TQuerySession(TQueryLoop& loop, const TPortSettings& settings, ISerialSystem* system = nullptr);
    TQuerySession(const TQuerySession&) = delete;
    TQuerySession& operator=(const TQuerySession&) = delete;
    ~TQuerySession();  // closes the port

    // Opens the port if it is closed (as the window's buttons do) and asks. A battery reply
    // with bytes right behind it fails, unless lenient.
    TQueryResult Battery(const TVoltLimits& limits, bool lenient = false);
    TQueryResult Firmware();

    // The battery query for a run whose next query follows at once: a whole reply with no
    // byte behind it yet returns nothing, and the bytes that follow it are looked at by the
    // next query of this session, in its settling pause (what is waiting before its first
    // purge, then what comes until the quiet window has passed), or by Settle(). Either
    // hands the result to OnSettled, with the same verdict as Battery gives. Any other
    // outcome returns at once, as from Battery.
    std::optional<TQueryResult> BatteryThenNext(const TVoltLimits& limits, bool lenient = false);
    // The result of a query that BatteryThenNext left open, once the window behind its reply
    // is known; called before the query that settled it returns.
    std::function<void(TQueryResult)> OnSettled;
    // Settles the open query, if any, with a wait of what is left of its window (the last
    // query of a run, before a pause or the port's close).
    void Settle();

    // Closes the port; raises what the close raises.
    void Close();

private:
    // Every chunk handed over to the port's links while a query runs: the first kRawKept
    // bytes kept, the rest only counted, so that a flooding device costs no memory here.
    class TRecorder : public TComLink {
    public:
        void RxBuf(const char* data, std::size_t size) override;
        void Clear() {
            bytes.clear();
            beyond = 0;
        }
        std::string bytes;
        std::size_t beyond = 0;
    };

    // A battery query whose verdict on the bytes behind its reply is still open.
    struct TOpenVerdict {
        TQueryResult Result;
        TVoltLimits Limits;
        bool Lenient = false;
        std::chrono::milliseconds Quiet{0};
        std::chrono::steady_clock::time_point WindowEnd;  // the reply's read + Quiet
    };

    template <typename Query>
    TQueryResult Run(const char* command, Query query);
    TQueryResult AskBatteryOnce(const TVoltLimits& limits, bool lenient, bool thenNext,
                                bool& leftOpen);
    // Settles previous_ before this query's first purge when it can, or returns the look to
    // run in its pause.
    TDuringPause LookBehindPrevious();
    // Gives previous_ its verdict from the bytes that extra() reads (or its failure).
    template <typename ReadExtra>
    void SettlePrevious(ReadExtra extra);

    std::optional<TOpenVerdict> open_;      // the last query's, until the next one begins
    std::optional<TOpenVerdict> previous_;  // the one the running query settles
    std::exception_ptr lookFailure_;        // the running query's look failed after the window

    TQueryLoop& loop_;
    TRecorder recorder_;  // outlives the port, which unregisters nothing at its end
    TComPort port_;
    std::string portName_;  // as the settings name it, for the error lines
    TComDataPacket framer_;
    std::vector<std::string> lines_;
};

}  // namespace ortavo::query
