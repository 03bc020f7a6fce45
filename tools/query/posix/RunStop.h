#pragma once
// What stands for the end signals on every slot's thread of a run: an eventfd that the main
// thread makes readable once, and that stays readable (no one reads it), so that every
// slot's wait and every wait for a port ends at once. Raised() tells it between queries
// without a system call.

#include "base/posix/FileDescriptor.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include <sys/eventfd.h>
#include <unistd.h>

namespace ortavo::query {

// What a wait watches for the stop: a descriptor, readable once the run is stopped; -1 for
// none.
using TStopHandle = int;
inline constexpr TStopHandle kNoStop = -1;

class TStop {
public:
    TStop() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (!fd_.Valid())
            throw std::runtime_error(std::string("Cannot make the stop descriptor: ") +
                                     std::strerror(errno));
    }
    TStopHandle Handle() const { return fd_.Get(); }
    bool Raised() const { return raised_.load(); }
    void Raise() {
        raised_ = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t put = ::write(fd_.Get(), &one, sizeof one);
    }

private:
    TFileDescriptor fd_;
    std::atomic<bool> raised_{false};
};

}  // namespace ortavo::query
