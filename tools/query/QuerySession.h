#pragma once
// One open period of the port for ortavo-query: the port and the framer as the window holds
// them, the window's two queries on them, and the tool's verdict on each.

#include "ComDataPacket.h"
#include "ComLink.h"
#include "ComPort.h"
#include "PortSettings.h"
#include "QueryLoop.h"
#include "QueryResult.h"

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

    // Closes the port; raises what the close raises.
    void Close();

private:
    // Every chunk handed over to the port's links while a query runs.
    class TRecorder : public TComLink {
    public:
        void RxBuf(const char* data, std::size_t size) override { bytes.append(data, size); }
        std::string bytes;
    };

    template <typename Query>
    TQueryResult Run(const char* command, Query query);

    TQueryLoop& loop_;
    TRecorder recorder_;  // outlives the port, which unregisters nothing at its end
    TComPort port_;
    std::string portName_;  // as the settings name it, for the error lines
    TComDataPacket framer_;
    std::vector<std::string> lines_;
};

}  // namespace ortavo::query
