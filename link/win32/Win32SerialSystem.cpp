// Serial devices on Windows: overlapped I/O on "\\.\NAME", with the driver's own time-outs
// and line-event wait.
#include "link/win32/Win32SerialSystem.h"

#include "link/EComPort.h"
#include "link/win32/PortName.h"
#include "link/win32/Win32Event.h"
#include "link/win32/Win32SerialDevice.h"

#include <windows.h>

namespace ortavo {

std::unique_ptr<ISerialDevice> TWin32SerialSystem::Open(const std::string& portName) {
    const std::string path = DevicePathOf(portName);
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw EComPort(CE_OpenFailed, LastError());
    auto device = std::make_unique<TWin32SerialDevice>(handle);
    // An opened port starts with empty buffers: bytes that came while no one had it open
    // belong to no query.
    if (!PurgeComm(handle, PURGE_RXCLEAR | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_TXABORT))
        throw EComPort(CE_OpenFailed, LastError());
    return device;
}

int NoDeviceError() {
    return ERROR_INVALID_HANDLE;
}

std::unique_ptr<ISerialSystem> CreatePlatformSerialSystem() {
    return std::make_unique<TWin32SerialSystem>();
}

}  // namespace ortavo
