/*
 * Serves one connection from its first request to its close. ServeSession reads a request, leases
 * a COM number and has OpenLine build either a plain pseudo-terminal or a simulated device on that
 * number's link. After that it loops: ReadRequest fills a header and a payload, Handle acts on the
 * line, and Reply sends a status and a payload back. One payload string carries data both ways, so
 * whatever is left in it after Handle goes to the test.
 */
#include "tools/wine/ports/Session.h"

#include "tools/wine/ports/PlainPty.h"
#include "tools/wine/ports/PortLink.h"
#include "tools/sim/SimDevice.h"
#include "tools/wine/WinePortsProtocol.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace ortavo::wineports {
namespace {

using namespace std::chrono_literals;

// Reads exactly size bytes; false when the test has closed the connection.
bool ReceiveAll(int socket, void* data, std::size_t size) {
    // A stream socket may deliver a message in pieces: for 8 bytes, a first recv of 3 moves the
    // pointer on by 3 and leaves 5 to fetch. A size of 0 succeeds without touching the socket.
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = recv(socket, bytes, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool SendAll(int socket, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // Without MSG_NOSIGNAL, sending to a test that has already gone would raise SIGPIPE, which
        // by default ends the whole process; this way it comes back as an error and false.
        const ssize_t sent = send(socket, bytes, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool Reply(int socket, int status, const std::string& payload = {}) {
    // The header tells the test how many payload bytes follow it. With an empty payload the second
    // SendAll sends nothing and returns true.
    const TReply reply{status, static_cast<std::int32_t>(payload.size())};
    return SendAll(socket, &reply, sizeof reply) && SendAll(socket, payload.data(), payload.size());
}

// The device side of one connection: exactly one of the two is set.
struct TLine {
    std::unique_ptr<TPlainPty> plain;
    std::unique_ptr<sim::SimDevice> device;
    std::unique_ptr<TPortLink> link;  // last, so it goes first
};

// Checks the range before the cast, so a number from the wire outside 0 to Script raises EINVAL,
// not an enum value that names no mode.
sim::SimMode ModeOf(std::int32_t number) {
    if (number < 0 || number > static_cast<int>(sim::SimMode::Script))
        throw std::system_error(EINVAL, std::generic_category(), "no such device mode");
    return static_cast<sim::SimMode>(number);
}

TLine OpenLine(const TRequest& request, const std::string& payload, const std::string& linkPath) {
    TLine line;
    if (request.op == OpOpenPlain) {
        line.plain = std::make_unique<TPlainPty>();
        line.link = std::make_unique<TPortLink>(linkPath, line.plain->SlavePath());
    } else if (request.op == OpOpenDevice) {
        sim::SimOptions options;
        // Keeps the low 16 bits only: 70000 arrives as 4464.
        options.batteryRaw = static_cast<std::uint16_t>(request.a);
        options.firmwareReply = sim::FirmwareLine(payload);
        options.mode = ModeOf(request.b);
        options.linkPath = linkPath;  // the device makes and removes it itself
        line.device = std::make_unique<sim::SimDevice>(options);
        line.device->Start();
    } else {
        throw std::system_error(EINVAL, std::generic_category(), "first request must open a line");
    }
    return line;
}

// The requests that change how the device answers; false for any other.
bool ChangeDevice(sim::SimDevice& device, const TRequest& request, const std::string& payload) {
    switch (request.op) {
        case OpDeviceSetBattery: device.SetBatteryRaw(static_cast<std::uint16_t>(request.a)); return true;
        case OpDeviceSetMode: device.SetMode(ModeOf(request.a)); return true;
        case OpDeviceSetFirmwareReply: device.SetFirmwareReply(payload); return true;
        case OpDeviceSetExtraBytes: device.SetExtraBytes(payload); return true;
        case OpDeviceSetDelay: device.SetDelay(std::chrono::milliseconds(request.a)); return true;
    }
    return false;
}

// Returns the reply's status and fills payload; a request the line cannot serve fails
// with EINVAL.
int Handle(TLine& line, const TRequest& request, std::string& payload) {
    // Operations are looked up by the kind of line, so a device request on a plain line, or the
    // reverse, falls through to -EINVAL at the end. OpHangUp is served by both.
    if (line.plain) {
        TPlainPty& pty = *line.plain;
        switch (request.op) {
            case OpWrite:
                pty.Write(payload);
                // The payload still holds the bytes just written; uncleared, they would be echoed
                // in the reply.
                payload.clear();
                return 0;
            case OpRead: payload = pty.Read(request.a, request.b); return 0;
            case OpHangUp:
                pty.HangUp();
                payload.clear();
                return 0;
            // The count travels in the status itself, as do the command count and the wait result
            // below, so for these requests a positive status is an answer and a negative one an
            // error.
            case OpSlaveWaiting: payload.clear(); return pty.SlaveWaiting();
            case OpSlaveLine: {
                const TSlaveLine slave = pty.SlaveLine();
                // Sends the struct's raw bytes, so the test must read them with the same
                // TSlaveLine layout.
                payload.assign(reinterpret_cast<const char*>(&slave), sizeof slave);
                return 0;
            }
        }
    } else {
        sim::SimDevice& device = *line.device;
        switch (request.op) {
            case OpDeviceCommands: payload.clear(); return static_cast<int>(device.CommandCount());
            case OpDeviceReceived: payload = device.Received(); return 0;
            case OpDeviceInject:
                device.Inject(payload);
                payload.clear();
                return 0;
            case OpDeviceScript:
                device.SetScript(sim::ParseScript(payload));
                payload.clear();
                return 0;
            case OpHangUp:
                device.HangUp();
                payload.clear();
                return 0;
            case OpDeviceWaitCommands:
                payload.clear();
                return device.WaitForCommands(static_cast<std::size_t>(request.a),
                                              std::chrono::milliseconds(request.b)) ? 1 : 0;
        }
        // Tried last, since it takes the payload as input and leaves clearing it to this caller.
        if (ChangeDevice(device, request, payload)) {
            payload.clear();
            return 0;
        }
    }
    payload.clear();
    return -EINVAL;
}

bool ReadRequest(int socket, TRequest& request, std::string& payload) {
    // A negative size ends the session just as a closed connection does; cast to size_t, it would
    // ask for an enormous buffer.
    if (!ReceiveAll(socket, &request, sizeof request) || request.size < 0)
        return false;
    payload.assign(static_cast<std::size_t>(request.size), '\0');
    return ReceiveAll(socket, payload.data(), payload.size());
}

// Turns an exception into a negative status: a system_error with EINVAL (22) gives -22, and an
// exception without a code gives -EIO.
int StatusOf(const std::exception& e) {
    if (const auto* system = dynamic_cast<const std::system_error*>(&e))
        return -system->code().value();
    return -EIO;
}

}  // namespace

void ServeSession(int socket, TPortSlots& slots, const std::string& linkFolder) {
    TRequest request;
    std::string payload;
    // The first request is read before a number is leased, so a connection that stays silent does
    // not keep a COM number from others.
    if (!ReadRequest(socket, request, payload))
        return;
    // May block until another session ends. Declared before line so that it is destroyed after it:
    // the link and the device are gone before the number can be leased again, and a new session's
    // link is not removed by the old one.
    TSlotLease lease(slots);
    TLine line;
    try {
        line = OpenLine(request, payload, PortLinkPath(linkFolder, lease.Number()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ortavo-wine-ports: COM%d: %s\n", lease.Number(), e.what());
        Reply(socket, StatusOf(e));
        return;
    }
    // The opening reply's status is the leased COM number, which tells the test which port to
    // open.
    if (!Reply(socket, lease.Number()))
        return;
    while (ReadRequest(socket, request, payload)) {
        int status = 0;
        try {
            status = Handle(line, request, payload);
        } catch (const std::exception& e) {
            // A failed request is reported and the session goes on; only a failed read or send
            // ends the loop. The payload may still hold request bytes at this point, so it is
            // emptied.
            status = StatusOf(e);
            payload.clear();
        }
        if (!Reply(socket, status, payload))
            return;
    }
}

}  // namespace ortavo::wineports
