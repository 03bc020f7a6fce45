#pragma once
// Owns one open device handle and closes it, also when the object that holds it fails to
// construct after it.

#include <windows.h>

namespace ortavo {

class TWin32Handle {
public:
    explicit TWin32Handle(HANDLE handle) : handle_(handle) {}
    ~TWin32Handle() { CloseHandle(handle_); }
    TWin32Handle(const TWin32Handle&) = delete;
    TWin32Handle& operator=(const TWin32Handle&) = delete;
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

}  // namespace ortavo
