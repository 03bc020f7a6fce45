#pragma once
// Failures that every serial backend reports alike but for the system's own error number,
// which the test passes in: the Linux and the Windows port tests check them here.

#include "link/ComPort.h"
#include "link/EComPort.h"
#include "link/HandOver.h"

#include "tests/support/port/ExpectComError.h"

#include <string>

namespace ortavo::test {

// Expects opening to fail with the system error number error and the port to stay closed.
inline void ExpectOpenFailure(TComPort& port, int error) {
    ExpectCode([&] { port.Open(); }, CE_OpenFailed, error,
               "Unable to open com port (Error: " + std::to_string(error) + ")");
    EXPECT_FALSE(port.Connected());
}

// A port that was never opened has no device: what the port itself refuses carries no
// system number, what it asks the system for carries noDevice.
inline void ExpectClosedPortOperationsFail(int noDevice) {
    THandOver handOver;
    TComPort port(handOver);
    char buffer[2];
    EXPECT_EQ(port.WriteText(""), 0);
    ExpectCode([&] { port.WriteText("x"); }, CEPortNotOpen, -1, "Port Not Open");
    ExpectCode([&] { port.ReadBytes(buffer, 2); }, CEPortNotOpen, -1);
    ExpectCode([&] { port.WaitForReceived(1, std::chrono::milliseconds(10)); }, CEPortNotOpen, -1);
    ExpectCode([&] { port.ReceivedCount(); }, CE_ClearComFailed, noDevice);
    ExpectCode([&] { port.PurgeBuffers(true, true); }, CE_PurgeFailed, noDevice);
}

}  // namespace ortavo::test
