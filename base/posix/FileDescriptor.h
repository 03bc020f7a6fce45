#pragma once
// Owns one open file descriptor and closes it exactly once.

#include <cerrno>

#include <unistd.h>

namespace ortavo {

class TFileDescriptor {
public:
    TFileDescriptor() = default;
    explicit TFileDescriptor(int fd) : fd_(fd) {}
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    TFileDescriptor(TFileDescriptor&& other) noexcept : fd_(other.Release()) {}
    TFileDescriptor& operator=(TFileDescriptor&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = other.Release();
        }
        return *this;
    }
    ~TFileDescriptor() { Reset(); }

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now and gives close()'s error number (0 for none): a file system may report a
    // late write error only here, and a caller that must know that asks for it.
    int Close() {
        const int fd = Release();
        return fd < 0 || ::close(fd) == 0 ? 0 : errno;
    }
    // close() may report a late write error, but the descriptor is gone either way and
    // there is no caller left that could act on it.
    void Reset() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

}  // namespace ortavo
