#pragma once
// Owns one manual-reset event, the completion signal of an overlapped operation or a stop.

#include <windows.h>

namespace ortavo {

class TWin32Event {
public:
    TWin32Event() : handle_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~TWin32Event() {
        if (handle_)
            CloseHandle(handle_);
    }
    TWin32Event(const TWin32Event&) = delete;
    TWin32Event& operator=(const TWin32Event&) = delete;
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

// The calling thread's last system error, as the serial errors carry it.
inline int LastError() {
    return static_cast<int>(GetLastError());
}

}  // namespace ortavo
