#pragma once
// What stands for the end of a run on every slot's thread: a manual-reset event that the
// main thread sets once and no one resets, so that every slot's wait and every wait for a
// port ends at once. Raised() tells it between queries without a system call.

#include "base/win32/SystemText.h"
#include "base/win32/Win32Handle.h"

#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <string>

namespace ortavo::query {

// What a wait watches for the stop: an event, set once the run is stopped; null for none.
using TStopHandle = HANDLE;
inline const TStopHandle kNoStop = nullptr;

class TStop {
public:
    TStop() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
        if (!event_.Valid())
            throw std::runtime_error("Cannot make the stop event: " +
                                     SystemErrorWords(GetLastError()));
    }
    TStopHandle Handle() const { return event_.Get(); }
    bool Raised() const { return raised_.load(); }
    void Raise() {
        raised_ = true;
        SetEvent(event_.Get());
    }

private:
    TWin32Handle event_;
    std::atomic<bool> raised_{false};
};

}  // namespace ortavo::query
