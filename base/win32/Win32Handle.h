#pragma once
// Owns one Windows handle (a file, a device, an event) and closes it exactly once, also when
// the object that holds it fails to construct after it.

#include <windows.h>

namespace ortavo {

class TWin32Handle {
public:
    TWin32Handle() = default;
    // The system gives "no handle" as null (CreateEvent) or as INVALID_HANDLE_VALUE
    // (CreateFile); both are taken as empty and never closed.
    explicit TWin32Handle(HANDLE handle) : handle_(handle) {}
    TWin32Handle(const TWin32Handle&) = delete;
    TWin32Handle& operator=(const TWin32Handle&) = delete;
    TWin32Handle(TWin32Handle&& other) noexcept : handle_(other.Release()) {}
    TWin32Handle& operator=(TWin32Handle&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = other.Release();
        }
        return *this;
    }
    ~TWin32Handle() { Reset(); }

    HANDLE Get() const { return handle_; }
    bool Valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Release() {
        const HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }
    // Closes now and gives CloseHandle's error (0 for none): a file's late write error shows
    // only here, and a caller that must know that asks for it.
    DWORD Close() {
        const bool valid = Valid();
        const HANDLE handle = Release();
        return !valid || CloseHandle(handle) ? 0 : GetLastError();
    }
    // The handle is gone whatever CloseHandle says, and no caller is left to act on it.
    void Reset() {
        if (Valid())
            CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

}  // namespace ortavo
