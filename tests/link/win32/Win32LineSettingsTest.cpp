// The line settings a COM port sends to the device, read back from the pty behind it. The
// values no system takes are refused in the contract (PortOpenClose).

#include "link/ComPort.h"
#include "link/EComPort.h"
#include "link/HandOver.h"

#include "tests/support/win32/Win32TestSupport.h"
#include "tests/support/win32/WinePorts.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

namespace ortavo {
namespace {

using test::ComOnPty;
namespace tty = test::linux_tty;

class Win32Line : public ::testing::Test {
protected:
    void SetUp() override { port.SetPort(pty.Port()); }

    ComOnPty pty;
    THandOver handOver;
    TComPort port{handOver};
};

TEST_F(Win32Line, TheWindowsValuesGiveARaw8N1LineAt115200WithoutFlowControl) {
    port.Open();
    const auto line = pty.SlaveLine();
    EXPECT_EQ(line.speed, 115200);
    EXPECT_EQ(line.cflag & tty::CSIZE, tty::CS8);
    EXPECT_EQ(line.cflag & (tty::PARENB | tty::CSTOPB | tty::CRTSCTS), 0);
    EXPECT_EQ(line.iflag & (tty::IXON | tty::IXOFF | tty::ICRNL | tty::INPCK), 0);
    EXPECT_EQ(line.lflag & (tty::ICANON | tty::ECHO | tty::ISIG), 0);
    EXPECT_EQ(line.oflag & tty::OPOST, 0);
}

// Each change is sent whole at once; the cases run in turn on the same open port.
TEST_F(Win32Line, ChangesOnAnOpenPortReachTheLineAtOnce) {
    using Field = std::int32_t wineports::TSlaveLine::*;
    port.Open();
    const struct {
        const char* name;
        std::function<void()> change;
        Field field;
        std::int32_t mask;
        std::int32_t expected;
    } cases[] = {
        {"two stop bits", [&] { port.SetStopBits(TStopBits::sbTwoStopBits); },
         &wineports::TSlaveLine::cflag, tty::CSTOPB, tty::CSTOPB},
        {"XON/XOFF", [&] { port.SetFlowControlKind(TFlowControl::fcSoftware); },
         &wineports::TSlaveLine::iflag, tty::IXON | tty::IXOFF, tty::IXON | tty::IXOFF},
        {"XON/XOFF off", [&] { port.SetFlowControlKind(TFlowControl::fcNone); },
         &wineports::TSlaveLine::iflag, tty::IXON | tty::IXOFF, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        const wineports::TSlaveLine line = pty.SlaveLine();
        EXPECT_EQ(line.*c.field & c.mask, c.expected);
    }
}

// Pausing on CTS, and RTS raised by the driver while it has room, are one terminal flag.
TEST_F(Win32Line, HardwareHandshakeReachesTheLine) {
    port.Open();
    const struct {
        const char* name;
        std::function<void()> change;
        std::int32_t crtscts;
    } cases[] = {
        {"CTS flow", [&] { port.SetOutCTSFlow(true); }, tty::CRTSCTS},
        {"no CTS flow", [&] { port.SetOutCTSFlow(false); }, 0},
        {"RTS handshake", [&] { port.SetControlRTS(TRTSFlowControl::rtsHandshake); }, tty::CRTSCTS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_EQ(pty.SlaveLine().cflag & tty::CRTSCTS, c.crtscts);
    }
}

TEST_F(Win32Line, TheStandardRatesReachTheLine) {
    port.Open();
    const struct {
        TBaudRate rate;
        int speed;
    } cases[] = {
        {TBaudRate::br110, 110},     {TBaudRate::br300, 300},       {TBaudRate::br1200, 1200},
        {TBaudRate::br9600, 9600},   {TBaudRate::br19200, 19200},   {TBaudRate::br38400, 38400},
        {TBaudRate::br57600, 57600}, {TBaudRate::br115200, 115200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        port.SetBaudRate(c.rate);
        EXPECT_EQ(pty.SlaveLine().speed, c.speed);
    }
}

// Rates that Windows drivers take but Linux has no B constant for.
TEST_F(Win32Line, RatesWithoutATermiosConstantReachTheLine) {
    port.Open();
    const struct {
        TBaudRate rate;
        int speed;
    } cases[] = {
        {TBaudRate::br14400, 14400},
        {TBaudRate::br56000, 56000},
        {TBaudRate::br128000, 128000},
        {TBaudRate::br256000, 256000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        port.SetBaudRate(c.rate);
        EXPECT_EQ(pty.SlaveLine().speed, c.speed);
    }
}

// A Linux pty keeps CS8 whatever it is asked for (and never sets PARENB, so parity cannot
// be seen here at all); what is checked is that the port takes every count.
TEST_F(Win32Line, EveryDataBitCountIsTaken) {
    port.Open();
    for (const TDataBits bits :
         {TDataBits::dbFive, TDataBits::dbSix, TDataBits::dbSeven, TDataBits::dbEight}) {
        SCOPED_TRACE(5 + static_cast<int>(bits));  // data bits
        EXPECT_NO_THROW(port.SetDataBits(bits));
    }
}

}  // namespace
}  // namespace ortavo
