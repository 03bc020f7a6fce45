// A port leaves the terminal as it found it: every closing puts back the settings the
// opening found, on a terminal that someone else had set up (a login line, a rate without a
// Bnnn constant).

#include "link/ComPort.h"
#include "link/DeviceQueries.h"
#include "link/EComPort.h"
#include "link/HandOver.h"

#include "tests/support/posix/CountingSystem.h"
#include "tests/support/port/ExpectComError.h"
#include "tests/support/posix/LoginLine.h"
#include "tests/support/posix/PtyPair.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace ortavo {
namespace {

using test::PtyPair;

struct FoundCase {
    const char* name;
    std::function<void(PtyPair&)> setUp;
};

const FoundCase kFound[] = {
    {"a login line",
     [](PtyPair& pty) { pty.SetSlaveTermios(test::LoginLine(pty.SlaveTermios())); }},
    {"a rate without a Bnnn constant",
     [](PtyPair& pty) {
         pty.SetSlaveTermios(test::LoginLine(pty.SlaveTermios()));
         pty.SetSlaveSpeed(250000);
     }},
};

// The battery query as the window asks it, the test playing the device.
void AskBattery(TComPort& port, PtyPair& pty) {
    std::thread device([&pty] {
        if (pty.Read(3) == kBatteryCommand)
            pty.Write(std::string("\x00\x02", 2));
    });
    const double volts = QueryBatteryVoltage(port);
    device.join();
    EXPECT_EQ(volts, 3.0);
}

void ExpectRaw(const PtyPair& pty) {
    EXPECT_EQ(pty.SlaveTermios().c_lflag & (ICANON | ECHO), 0u) << "the port did not set the line";
    EXPECT_EQ(pty.SlaveSpeed(), 115200);
}

struct ClosingCase {
    const char* name;
    // Runs one open period on pty, starting with the port closed and named after pty.
    std::function<void(std::unique_ptr<TComPort>&, PtyPair&)> run;
};

const ClosingCase kClosings[] = {
    {"Close after a query",
     [](std::unique_ptr<TComPort>& port, PtyPair& pty) {
         port->Open();
         AskBattery(*port, pty);
         ExpectRaw(pty);
         port->Close();
     }},
    // The window's own port goes with the window at the program's end.
    {"the open port destroyed",
     [](std::unique_ptr<TComPort>& port, PtyPair& pty) {
         port->Open();
         AskBattery(*port, pty);
         ExpectRaw(pty);
         port.reset();
     }},
    {"the open port moved to another terminal",
     [](std::unique_ptr<TComPort>& port, PtyPair& pty) {
         PtyPair other;
         port->Open();
         ExpectRaw(pty);
         port->SetPort(other.Path());
         EXPECT_TRUE(port->Connected());
         port->Close();
     }},
    {"an opening that fails after the line was set",
     [](std::unique_ptr<TComPort>& port, PtyPair&) {
         TComTimeouts timeouts = port->Timeouts();
         timeouts.ReadTotalConstant = 100;  // reads that wait: refused after the line went out
         port->SetTimeouts(timeouts);
         test::ExpectCode([&] { port->Open(); }, CE_TimeoutsFailed, EINVAL);
         EXPECT_FALSE(port->Connected());
     }},
};

TEST(LineGivenBack, EveryClosingLeavesTheTerminalAsItWasFound) {
    for (const FoundCase& found : kFound) {
        for (const ClosingCase& closing : kClosings) {
            SCOPED_TRACE(std::string(found.name) + ", " + closing.name);
            PtyPair pty;
            found.setUp(pty);
            const termios before = pty.SlaveTermios();
            const int speed = pty.SlaveSpeed();
            test::CountingSystem system;
            THandOver handOver;
            auto port = std::make_unique<TComPort>(handOver, &system);
            port->SetPort(pty.Path());
            closing.run(port, pty);
            EXPECT_EQ(system.Calls()[2], "line") << "the port never set the line";
            test::ExpectSameLine(before, pty.SlaveTermios());
            EXPECT_EQ(pty.SlaveSpeed(), speed);
        }
    }
}

}  // namespace
}  // namespace ortavo
