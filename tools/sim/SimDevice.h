#pragma once
// The simulated device on a pseudo-terminal. Clients open SlavePath() (or the symbolic link
// in SimOptions::linkPath) as a serial port; one worker thread reads their commands and
// answers them as SimOptions says.
//
// The device keeps a slave descriptor of its own, so clients may open, close and open the
// port again for as long as the device runs. Every member is thread-safe. Failures raise
// std::system_error (system calls) or std::runtime_error.

#include "tools/sim/ByteLog.h"
#include "tools/sim/CloseWatch.h"
#include "tools/sim/SimOptions.h"
#include "tools/sim/SimReplies.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ortavo::sim {

class SimDevice {
public:
    explicit SimDevice(SimOptions options = {});
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;
    ~SimDevice();  // Stop()

    // Opens a new pty (and the link and the log) and starts the worker. After Stop() a new
    // Start() plays a device plugged in again: new pty, counters emptied, link re-pointed,
    // log continued.
    void Start();
    // Ends the worker, closes the pty and the log, removes the link if it still points to
    // this device's pty. Nothing when not started. The log is complete once this returns: a
    // reply may reach the client before its "tx" line reaches the log.
    void Stop();

    std::string SlavePath() const;  // e.g. "/dev/pts/7"; empty before Start()

    // --- What the device has seen -----------------------------------------------------------
    // A command counts once the device has decided how to answer it, before it sends
    // anything: a client that has its reply finds it counted, and a mode set after
    // WaitForCommands() applies from the next command on. The reply (or the hang-up of
    // SimOptions::hangUpAfter) follows.
    std::size_t CommandCount() const;
    std::vector<SimCommand> Commands() const;
    std::string Received() const;  // every byte received since Start()
    bool HungUp() const;
    // How often the device has seen a client close the slave. Closes in quick succession
    // may count once.
    std::size_t ClientCloses() const;

    // Each waits until the condition holds or timeout has passed and says whether it holds.
    bool WaitForCommands(std::size_t count, std::chrono::milliseconds timeout) const;
    bool WaitForReceived(std::size_t byteCount, std::chrono::milliseconds timeout) const;
    bool WaitForHangUp(std::chrono::milliseconds timeout) const;
    bool WaitForClientCloses(std::size_t count, std::chrono::milliseconds timeout) const;

    // --- Acting on the line -------------------------------------------------------------------
    // Writes unsolicited bytes to the client now, ahead of replies not written yet. The
    // kernel passes them on to the slave a moment later: wait for them there, do not assume
    // them readable when this returns. Raises std::runtime_error when the device is not
    // running or the bytes do not fit within a second.
    void Inject(std::string_view bytes);
    // Closes the pty now: clients see a hang-up. Returns once it is closed.
    void HangUp();

    // --- Changing the behaviour while running (effective from the next command) ----------
    void SetBatteryRaw(std::uint16_t raw);
    void SetFirmware(std::string_view text);        // the text followed by CR LF
    void SetFirmwareReply(std::string_view bytes);  // exactly these bytes
    void SetMode(SimMode mode);                     // leaving Flood ends a running flood
    void SetDelay(std::chrono::milliseconds delay);
    void SetExtraBytes(std::string_view bytes);
    void SetHangUpAfter(unsigned commands);  // counted since Start(); 0: never
    // Script mode with this script, from the next command on: its first reply answers that
    // command.
    void SetScript(SimScript script);
    SimOptions Options() const;

    // Called on the worker thread once the pty has been closed, by HangUp(), by the
    // hang-up command, or because the pty failed. Set before Start().
    void SetOnHangUp(std::function<void()> onHangUp);

private:
    using Clock = std::chrono::steady_clock;
    struct Pending {
        Clock::time_point due;
        std::string bytes;
    };

    void OpenPty();
    void MakeLink();
    void RemoveLink();
    void CloseAll();
    void Wake();

    void Run();
    int NextTimeoutMs() const;
    void ReadMaster();
    void HandleCommand(SimCommand command);
    void Schedule(const ReplyPlan& plan);
    void FlushDue();
    void FloodTick();
    void WatchClients();
    void DoHangUp();
    std::string Garbage(const SimOptions& options);
    std::size_t WriteSome(std::string_view bytes, bool log);
    void Record(SimCommand command);

    // Guarded by mu_.
    mutable std::mutex mu_;
    mutable std::condition_variable changed_;
    SimOptions options_;
    std::string slavePath_;
    std::string received_;
    std::vector<SimCommand> commands_;
    std::size_t commandsSeen_ = 0;
    std::size_t scriptNext_ = 0;  // the script's reply for the next command
    std::size_t clientCloses_ = 0;
    bool running_ = false;
    bool hungUp_ = false;
    bool stopRequested_ = false;
    bool hangUpRequested_ = false;
    std::function<void()> onHangUp_;

    // Guarded by writeMu_ against writers on other threads; only the worker (or Start/Stop
    // while no worker runs) changes masterFd_.
    std::mutex writeMu_;
    int masterFd_ = -1;
    ByteLog log_;

    // Worker-owned while it runs.
    int slaveFd_ = -1;  // held open, never read
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    CloseWatch closes_;
    CommandScanner scanner_;
    std::deque<Pending> queue_;
    bool writeBlocked_ = false;  // the pty is full: wait for POLLOUT
    bool flooding_ = false;
    Clock::time_point nextFlood_{};
    std::size_t floodPhase_ = 0;
    std::mt19937 random_{std::random_device{}()};
    std::string linkMade_;
    bool logStarted_ = false;
    std::thread worker_;
};

}  // namespace ortavo::sim
