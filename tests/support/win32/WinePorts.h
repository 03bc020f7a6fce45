#pragma once
// COM ports with a pseudo-terminal behind them, for the tests that run under Wine. Each
// object holds one connection to ortavo-wine-ports on the Linux side, which maps a free COM
// number to a fresh pty for as long as the object lives: ComOnPty lets the test play the
// device on the pty's master side, ComOnDevice puts the simulated device there.
//
// The helper's TCP port comes from the environment variable ORTAVO_WINE_PORTS, which
// tools/wine/test sets. Failures of the helper raise std::runtime_error.

#include "tools/wine/WinePortsProtocol.h"

#include <cstdint>
#include <string>

namespace ortavo::test {

class WinePortsConnection {
public:
    WinePortsConnection(const WinePortsConnection&) = delete;
    WinePortsConnection& operator=(const WinePortsConnection&) = delete;

    const std::string& Port() const { return port_; }  // "COM12"

protected:
    WinePortsConnection(std::int32_t openOp, std::int32_t a, std::int32_t b,
                        const std::string& payload);
    ~WinePortsConnection();

    // Sends one request and returns its reply's status; payload is replaced by the reply's.
    int Ask(std::int32_t op, std::int32_t a, std::int32_t b, std::string& payload);
    int Ask(std::int32_t op, std::int32_t a = 0, std::int32_t b = 0);

private:
    std::uintptr_t socket_;
    std::string port_;
};

class ComOnPty : public WinePortsConnection {
public:
    ComOnPty();

    void Write(const std::string& bytes);
    // What arrives at the master within timeoutMs, up to size bytes; returns early once
    // size bytes are there.
    std::string Read(int size, int timeoutMs = 2000);
    void HangUp();       // closes the master, as an unplugged device would
    int SlaveWaiting();  // bytes in the terminal's input queue
    wineports::TSlaveLine SlaveLine();
};

class ComOnDevice : public WinePortsConnection {
public:
    // The device's reply modes, as the simulator numbers them.
    enum Mode { Normal = 0, Silent = 1, OneByte = 2, Extra = 3, Split = 4, Garbage = 5, Flood = 6, Slow = 7, Scripted = 8 };

    explicit ComOnDevice(std::uint16_t batteryRaw = 512, const std::string& firmware = "V1.2",
                         Mode mode = Normal);

    int Commands();
    // Whether the device has counted count commands within timeoutMs.
    bool WaitForCommands(int count, int timeoutMs);
    std::string Received();
    void Inject(const std::string& bytes);
    // Plays script (ortavo-sim's --script form) from the next command on.
    void Script(const std::string& script);
    void HangUp();

    // From the next command on.
    void SetBatteryRaw(std::uint16_t raw);
    void SetMode(Mode mode);
    void SetFirmwareReply(const std::string& bytes);
    void SetExtraBytes(const std::string& bytes);
    void SetDelay(int milliseconds);
};

}  // namespace ortavo::test
