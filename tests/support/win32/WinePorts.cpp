/*
 * Talks to ortavo-wine-ports over one TCP connection per object, in strict turns of request and
 * reply. The base constructor connects and sends the opening request, whose answer is the COM
 * number. Each later operation goes through Ask and hands the status to Check, which turns a
 * negative one into an exception. No lock guards the exchange, so calls on one object must not
 * overlap between threads.
 */
#include "tests/support/win32/WinePorts.h"

#include <winsock2.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace ortavo::test {
namespace {

using namespace wineports;

// Winsock must be started before the first socket call. If the start throws, the flag stays unset
// and the next connection tries again.
void StartWinsock() {
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
            throw std::runtime_error("WSAStartup failed");
    });
}

SOCKET Connect() {
    StartWinsock();
    const char* port = std::getenv("ORTAVO_WINE_PORTS");
    if (!port || !*port)
        throw std::runtime_error(
            "ORTAVO_WINE_PORTS is not set: run the tests through tools/wine/test");
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(std::atoi(port)));
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        closesocket(s);
        throw std::runtime_error(std::string("cannot reach ortavo-wine-ports on port ") + port);
    }
    return s;
}

// send may take only part of the bytes, so the loop moves on by what it took.
void SendAll(SOCKET s, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const int sent = send(s, bytes, static_cast<int>(size), 0);
        if (sent <= 0)
            throw std::runtime_error("ortavo-wine-ports: connection lost");
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
}

// Blocks until exactly size bytes are in. recv returns 0 when the other side has closed, which
// counts as a lost connection here. A size of zero returns without touching the socket.
void ReceiveAll(SOCKET s, void* data, std::size_t size) {
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
        const int got = recv(s, bytes, static_cast<int>(size), 0);
        if (got <= 0)
            throw std::runtime_error("ortavo-wine-ports: connection lost");
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
}

// Failures come as a negated errno: -5 is reported as errno 5. Zero and positive statuses pass, as
// they can carry a result such as a count.
void Check(int status, const char* what) {
    if (status < 0)
        throw std::runtime_error(std::string("ortavo-wine-ports: ") + what + " failed, errno " +
                                 std::to_string(-status));
}

}  // namespace

WinePortsConnection::WinePortsConnection(std::int32_t openOp, std::int32_t a, std::int32_t b,
                                         const std::string& payload)
    : socket_(Connect()) {
    // Ask overwrites its payload with the reply's, so it gets a copy.
    std::string reply = payload;
    const int number = Ask(openOp, a, b, reply);
    if (number < 0) {
        // A constructor that throws gets no destructor call, so the socket is closed here. Check
        // then always throws, as number is negative.
        closesocket(static_cast<SOCKET>(socket_));
        Check(number, "opening a line");
    }
    port_ = "COM" + std::to_string(number);
}

// Closing the connection takes the pty away. Tests declare the port under test after this
// object, so the port is closed first and sees no hang-up.
WinePortsConnection::~WinePortsConnection() {
    closesocket(static_cast<SOCKET>(socket_));
}

// The request's last field gives the number of payload bytes that follow it, and the reply's size
// does the same. Both headers travel as raw structs. The reply's payload is read even when the
// status is negative, so that the next call starts at a reply header.
int WinePortsConnection::Ask(std::int32_t op, std::int32_t a, std::int32_t b,
                             std::string& payload) {
    const SOCKET s = static_cast<SOCKET>(socket_);
    const TRequest request{op, a, b, static_cast<std::int32_t>(payload.size())};
    SendAll(s, &request, sizeof request);
    SendAll(s, payload.data(), payload.size());
    TReply reply;
    ReceiveAll(s, &reply, sizeof reply);
    payload.assign(static_cast<std::size_t>(reply.size), '\0');
    ReceiveAll(s, payload.data(), payload.size());
    return reply.status;
}

// For operations whose reply bytes do not matter: any that come are read and dropped.
int WinePortsConnection::Ask(std::int32_t op, std::int32_t a, std::int32_t b) {
    std::string none;
    return Ask(op, a, b, none);
}

ComOnPty::ComOnPty() : WinePortsConnection(OpOpenPlain, 0, 0, {}) {}

void ComOnPty::Write(const std::string& bytes) {
    std::string payload = bytes;
    Check(Ask(OpWrite, 0, 0, payload), "write");
}

std::string ComOnPty::Read(int size, int timeoutMs) {
    std::string payload;
    Check(Ask(OpRead, size, timeoutMs, payload), "read");
    return payload;
}

void ComOnPty::HangUp() {
    Check(Ask(OpHangUp), "hang-up");
}

int ComOnPty::SlaveWaiting() {
    const int count = Ask(OpSlaveWaiting);
    Check(count, "TIOCINQ");
    return count;
}

TSlaveLine ComOnPty::SlaveLine() {
    std::string payload;
    Check(Ask(OpSlaveLine, 0, 0, payload), "tcgetattr");
    TSlaveLine line;
    // The sizes must match before the bytes are copied over the struct.
    if (payload.size() != sizeof line)
        throw std::runtime_error("ortavo-wine-ports: short line reply");
    std::memcpy(&line, payload.data(), sizeof line);
    return line;
}

ComOnDevice::ComOnDevice(std::uint16_t batteryRaw, const std::string& firmware, Mode mode)
    : WinePortsConnection(OpOpenDevice, batteryRaw, mode, firmware) {}

int ComOnDevice::Commands() {
    const int count = Ask(OpDeviceCommands);
    Check(count, "command count");
    return count;
}

std::string ComOnDevice::Received() {
    std::string payload;
    Check(Ask(OpDeviceReceived, 0, 0, payload), "received bytes");
    return payload;
}

void ComOnDevice::Inject(const std::string& bytes) {
    std::string payload = bytes;
    Check(Ask(OpDeviceInject, 0, 0, payload), "inject");
}

void ComOnDevice::Script(const std::string& script) {
    std::string payload = script;
    Check(Ask(OpDeviceScript, 0, 0, payload), "script");
}

void ComOnDevice::HangUp() {
    Check(Ask(OpHangUp), "hang-up");
}

bool ComOnDevice::WaitForCommands(int count, int timeoutMs) {
    // The status is the answer: 1 gives true, any other value that is not negative gives false.
    const int held = Ask(OpDeviceWaitCommands, count, timeoutMs);
    Check(held, "waiting for commands");
    return held == 1;
}

void ComOnDevice::SetBatteryRaw(std::uint16_t raw) {
    Check(Ask(OpDeviceSetBattery, raw), "setting the battery value");
}

void ComOnDevice::SetMode(Mode mode) {
    Check(Ask(OpDeviceSetMode, mode), "setting the mode");
}

void ComOnDevice::SetFirmwareReply(const std::string& bytes) {
    std::string payload = bytes;
    Check(Ask(OpDeviceSetFirmwareReply, 0, 0, payload), "setting the firmware reply");
}

void ComOnDevice::SetExtraBytes(const std::string& bytes) {
    std::string payload = bytes;
    Check(Ask(OpDeviceSetExtraBytes, 0, 0, payload), "setting the extra bytes");
}

void ComOnDevice::SetDelay(int milliseconds) {
    Check(Ask(OpDeviceSetDelay, milliseconds), "setting the delay");
}

}  // namespace ortavo::test
