#pragma once
// The window's part in a wait for its settings file's lock (LockWait.h): between the tries
// it repaints and takes its close, and takes no input, so that no command runs in the middle
// of a load or a store. A close gives the wait up.

#include "inifile/LockWait.h"

#include <chrono>

class QWidget;

namespace ortavo {

class TLiveLockWait final : public ILockWaitHook {
public:
    explicit TLiveLockWait(QWidget& window) : window_(window) {}

    // A wait of limit with this hook.
    TLockWait Wait(std::chrono::milliseconds limit) { return {limit, this}; }

    // Runs the window's events for upTo, but for the mouse, the keys and the socket
    // notifiers: the hand-over and the end signals wait for the loop, as during any command.
    // False once the window has been closed.
    bool Pass(std::chrono::milliseconds upTo) override;

private:
    QWidget& window_;
};

}  // namespace ortavo
