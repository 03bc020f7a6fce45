#pragma once
// An opening refused before the device was opened, because the name leads to a device this
// program must not touch: a console, a terminal that is no serial line, a virtual port that
// someone else may have planted. It is the open failure with the system error number of the
// refusal, so the window shows what it shows for any port it cannot open; Reason() names the
// port, the device and why, for a user who can read more than the window's fixed texts.

#include "link/EComPort.h"

#include <string>
#include <utility>

namespace ortavo {

class EPortRefused : public EComPort {
public:
    EPortRefused(int systemError, std::string reason)
        : EComPort(CE_OpenFailed, systemError), reason_(std::move(reason)) {}

    const std::string& Reason() const noexcept { return reason_; }

private:
    std::string reason_;
};

}  // namespace ortavo
