// What a COM port gives back at its closing; the rest of opening and closing is the
// contract's (PortOpenClose).

#include "link/ComPort.h"
#include "link/EComPort.h"
#include "link/HandOver.h"

#include "tests/support/port/ExpectComError.h"
#include "base/win32/Win32Handle.h"
#include "tests/support/win32/Win32TestSupport.h"
#include "tests/support/win32/WinePorts.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

namespace ortavo {
namespace {

using test::ComOnPty;

// Another program has left the port at 9600 bits per second, two stop bits, XON/XOFF.
void SetUpByAnotherProgram(const ComOnPty& pty) {
    const std::string path = "\\\\.\\" + pty.Port();
    // Share mode 0 because a COM port cannot be shared; this handle has to be gone before the
    // test's own port opens.
    const TWin32Handle handle(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    // A failed ASSERT leaves only this helper; the caller notices by its own check for 9600.
    ASSERT_TRUE(handle.Valid());
    const HANDLE other = handle.Get();
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // Read first, so that the fields not changed below go back as the driver had them.
    EXPECT_TRUE(GetCommState(other, &dcb));
    dcb.BaudRate = 9600;
    dcb.StopBits = TWOSTOPBITS;
    dcb.fOutX = TRUE;
    dcb.fInX = TRUE;
    EXPECT_TRUE(SetCommState(other, &dcb));
}

TEST(Win32OpenClose, EveryClosingGivesBackTheStateFoundAtOpening) {
    namespace tty = test::linux_tty;
    const struct {
        const char* name;
        std::function<void(std::unique_ptr<TComPort>&, ComOnPty&)> run;
    } cases[] = {
        {"Close",
         [](std::unique_ptr<TComPort>& port, ComOnPty& pty) {
             port->Open();
             // Without this check a port that never touched the line would pass the comparison
             // after closing.
             EXPECT_EQ(pty.SlaveLine().speed, 115200) << "the port did not set the line";
             port->Close();
         }},
        {"the open port destroyed",
         [](std::unique_ptr<TComPort>& port, ComOnPty& pty) {
             port->Open();
             EXPECT_EQ(pty.SlaveLine().speed, 115200) << "the port did not set the line";
             port.reset();
         }},
        {"an opening that fails after the line was set",
         [](std::unique_ptr<TComPort>& port, ComOnPty&) {
             TComTimeouts timeouts = port->Timeouts();
             // The opening gets as far as the time-outs and throws there, so no Close follows: the
             // failed Open itself has to give the line back.
             timeouts.WriteTotalConstant = -1;
             port->SetTimeouts(timeouts);
             test::ExpectCode([&] { port->Open(); }, CE_TimeoutsFailed, ERROR_INVALID_PARAMETER);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared ahead of the port, the terminal is destroyed after it.
        ComOnPty pty;
        SetUpByAnotherProgram(pty);
        // Read at the terminal's other end, not through the port under test.
        const auto found = pty.SlaveLine();
        ASSERT_EQ(found.speed, 9600);
        THandOver handOver;
        auto port = std::make_unique<TComPort>(handOver);
        port->SetPort(pty.Port());
        c.run(port, pty);
        const auto line = pty.SlaveLine();
        EXPECT_EQ(line.speed, found.speed);
        // Masked, so that only the stop bits and, below, the flow control count.
        EXPECT_EQ(line.cflag & tty::CSTOPB, tty::CSTOPB);
        EXPECT_EQ(line.iflag & (tty::IXON | tty::IXOFF), tty::IXON | tty::IXOFF);
    }
}

}  // namespace
}  // namespace ortavo
