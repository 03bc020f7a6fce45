#pragma once
// What a Windows test (under Wine) and ortavo-wine-ports (on Linux) say to each other over
// one TCP connection on 127.0.0.1. The connection owns one COM port for its whole life: the
// helper puts a pseudo-terminal behind it, either played by the test (Plain) or by the
// simulated device (Device), and takes it away when the connection ends.
//
// Every request is a TRequest, followed by `size` payload bytes; every request gets one
// TReply, followed by `size` payload bytes. Integers are little-endian 32-bit, as on both
// sides of the connection.

#include <cstdint>

namespace ortavo::wineports {

enum TOp : std::int32_t {
    // First request of a connection; reply status: the COM number, or -errno.
    OpOpenPlain = 1,   // a pty that the test plays; no argument
    OpOpenDevice = 2,  // the simulated device; a: battery raw value, b: its sim::SimMode,
                       // payload: firmware text
    // Plain: the pty's master side.
    OpWrite = 10,         // payload: the bytes to send to the port
    OpRead = 11,          // a: at most this many bytes, b: milliseconds; reply payload: bytes
    OpHangUp = 12,        // closes the master: the port sees a hang-up
    OpSlaveWaiting = 13,  // reply status: bytes in the terminal's input queue
    OpSlaveLine = 14,     // reply payload: a TSlaveLine
    // Device.
    OpDeviceCommands = 20,  // reply status: commands the device has counted
    OpDeviceReceived = 21,  // reply payload: every byte the device received
    OpDeviceInject = 22,    // payload: bytes the device sends unasked
    OpDeviceScript = 23,    // payload: a script in ortavo-sim's --script form, played from
                            // the next command on
    // Device, changing its behaviour from the next command on.
    OpDeviceSetBattery = 24,        // a: battery raw value
    OpDeviceSetMode = 25,           // a: its sim::SimMode
    OpDeviceSetFirmwareReply = 26,  // payload: the whole reply, CR LF included
    OpDeviceSetExtraBytes = 27,     // payload: what follows a battery reply in Extra mode
    OpDeviceSetDelay = 28,          // a: milliseconds (Split: between bytes; Slow: before)
    // Device: reply status 1 once it has counted a commands, 0 after b milliseconds.
    OpDeviceWaitCommands = 29,
};

struct TRequest {
    std::int32_t op = 0;
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t size = 0;
};

struct TReply {
    std::int32_t status = 0;  // >= 0 success, -errno failure
    std::int32_t size = 0;
};

// The terminal settings the port left on the pty, as the kernel reports them.
struct TSlaveLine {
    std::int32_t iflag = 0;
    std::int32_t oflag = 0;
    std::int32_t cflag = 0;
    std::int32_t lflag = 0;
    std::int32_t vmin = 0;
    std::int32_t vtime = 0;
    std::int32_t speed = 0;  // bits per second, custom rates included
};

}  // namespace ortavo::wineports
