// Waiting for a port by the registry's change notification on the key in which the system
// registers its serial ports.

#include "tools/query/win32/PortArrival.h"

#include "tools/query/win32/SlotDevice.h"
#include "base/win32/SystemText.h"
#include "base/win32/Win32Handle.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>

namespace ortavo::query {
namespace {

[[noreturn]] void Fail(const std::string& portName, LONG error) {
    throw std::runtime_error("Cannot wait for the port " + portName + ": " +
                             SystemErrorWords(static_cast<unsigned long>(error)));
}

DWORD TimeoutMs(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    if (deadline == steady_clock::time_point::max())
        return INFINITE;
    const auto left = ceil<milliseconds>(deadline - steady_clock::now()).count();
    return static_cast<DWORD>(std::clamp<decltype(left)>(left, 0, INFINITE - 1));
}

// One registry key watched for changes of its values (SERIALCOMM) or of its subkeys
// (its parent, where it is made with the first port); the watch is armed anew after
// each change it told.
class TKeyWatch {
public:
    TKeyWatch(const std::string& portName, const TSerialCommKey& serialComm)
        : portName_(portName), serialComm_(serialComm) {
        changed_ = TWin32Handle(CreateEventA(nullptr, FALSE, FALSE, nullptr));
        if (!changed_.Valid())
            Fail(portName_, static_cast<LONG>(GetLastError()));
    }
    TKeyWatch(const TKeyWatch&) = delete;
    TKeyWatch& operator=(const TKeyWatch&) = delete;
    ~TKeyWatch() { Close(); }

    HANDLE Changed() const { return changed_.Get(); }

    // Watches the key when it is there, else its parent. Armed before the port is looked
    // for, so that a change in between is told. A key made between the look for it and the
    // parent's watch would go unseen, so it is looked for once more after that watch.
    void Arm() {
        for (;;) {
            if (key_ == nullptr || onParent_)
                Open();
            const DWORD filter = onParent_ ? REG_NOTIFY_CHANGE_NAME
                                           : REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;
            const LONG result = RegNotifyChangeKeyValue(key_, FALSE, filter, changed_.Get(), TRUE);
            if (result != ERROR_SUCCESS)
                Fail(portName_, result);
            if (!onParent_ || !KeyIsThere())
                return;
        }
    }

private:
    bool KeyIsThere() const {
        HKEY key = nullptr;
        if (RegOpenKeyExA(serialComm_.root, serialComm_.Path().c_str(), 0, KEY_NOTIFY, &key) !=
            ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

    void Open() {
        Close();
        HKEY key = nullptr;
        LONG result =
            RegOpenKeyExA(serialComm_.root, serialComm_.Path().c_str(), 0, KEY_NOTIFY, &key);
        onParent_ = result == ERROR_FILE_NOT_FOUND;
        if (onParent_)
            result =
                RegOpenKeyExA(serialComm_.root, serialComm_.parent.c_str(), 0, KEY_NOTIFY, &key);
        if (result != ERROR_SUCCESS)
            Fail(portName_, result);
        key_ = key;
    }

    void Close() {
        if (key_ != nullptr)
            RegCloseKey(key_);
        key_ = nullptr;
    }

    std::string portName_;
    TSerialCommKey serialComm_;
    TWin32Handle changed_;
    HKEY key_ = nullptr;
    bool onParent_ = false;
};

}  // namespace

TArrival WaitForPort(const std::string& portName, std::chrono::steady_clock::time_point deadline,
                     TStopHandle stop, const TSerialCommKey& serialComm) {
    if (PortIsThere(portName, serialComm))
        return TArrival::Present;
    TKeyWatch watch(portName, serialComm);
    for (;;) {
        watch.Arm();
        if (PortIsThere(portName, serialComm))
            return TArrival::Present;
        if (std::chrono::steady_clock::now() >= deadline)
            return TArrival::TimedOut;
        HANDLE handles[2] = {watch.Changed(), stop};
        const DWORD count = stop != nullptr ? 2 : 1;
        const DWORD woken = WaitForMultipleObjects(count, handles, FALSE, TimeoutMs(deadline));
        if (woken == WAIT_FAILED)
            Fail(portName, static_cast<LONG>(GetLastError()));
        if (woken == WAIT_OBJECT_0 + 1)
            return TArrival::Stopped;
    }
}

}  // namespace ortavo::query
