#pragma once
// A port opened on a fresh pseudo-terminal whose hand-overs nobody drains: line events wait
// for the close.

#include "link/ComPort.h"
#include "link/HandOver.h"
#include "tests/support/posix/PtyPair.h"

namespace ortavo::test {

struct PortOnPty {
    PortOnPty() {
        port.SetPort(pty.Path());
        port.Open();
    }

    PtyPair pty;
    THandOver handOver;
    TComPort port{handOver};
};

}  // namespace ortavo::test
