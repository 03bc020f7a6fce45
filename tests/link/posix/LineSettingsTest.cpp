/*
 * Checks how the settings of a TComPort become a termios line, and which settings are refused. One
 * table of cases, kLineCases, is run along two routes: through TermiosFor with a port that was
 * never opened, and through an open port whose pseudo-terminal is then read back. The two
 * complement each other, because the terminal cannot show the character size or parity enable,
 * while the TermiosFor route compares no speeds. The other tests cover the defaults, the way back
 * from a custom rate to a standard one, and lines that must fail with EINVAL and leave the port
 * open.
 */
#include "link/ComPort.h"
#include "link/EComPort.h"
#include "link/HandOver.h"

#include "tests/support/port/ExpectComError.h"
#include "link/posix/LineTermios.h"
#include "tests/link/posix/PortOnPty.h"
#include "tests/support/posix/PtyPair.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <termios.h>

namespace ortavo {
namespace {

using test::PtyPair;

// Comparing the whole masked value also proves that unwanted bits are clear: "space parity" must
// give exactly CS8 | PARENB | CMSPAR, so a stray PARODD, which would make it mark parity, fails.
constexpr tcflag_t kFraming = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
// A pseudo-terminal carries whole bytes: the kernel keeps its CSIZE at CS8 and PARENB off.
constexpr tcflag_t kPtyKeeps = PARODD | CMSPAR | CSTOPB | CRTSCTS;

TEST(LineSettings, TheWindowsDefaultsRunARaw115200EightNoneOneLine) {
    test::PortOnPty open;
    PtyPair& pty = open.pty;
    const termios tio = pty.SlaveTermios();
    EXPECT_EQ(cfgetospeed(&tio), B115200);
    EXPECT_EQ(cfgetispeed(&tio), B115200);
    // B115200 is a code and not a number of bits per second, so the rate is checked in both forms.
    EXPECT_EQ(pty.SlaveSpeed(), 115200);
    EXPECT_EQ(tio.c_cflag & kFraming, static_cast<tcflag_t>(CS8));
    // Without CLOCAL the terminal would heed the carrier line, and without CREAD it would receive
    // nothing.
    EXPECT_EQ(tio.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | INPCK), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    // With VMIN 1 and VTIME 0 a blocking raw read returns as soon as one byte is there, and no
    // timer runs.
    EXPECT_EQ(tio.c_cc[VMIN], 1);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
}

// A change to the default line and the line it must give. What apply leaves alone stays at 115200
// 8N1 without flow control, which is why "hardware flow" still expects 115200 and CS8.
struct LineCase {
    const char* name;
    std::function<void(TComPort&)> apply;
    // In bits per second, because a rate such as 250000 has no B constant. Only the terminal test
    // compares it.
    int speed;
    tcflag_t framing;
    tcflag_t softwareFlow;  // IXON / IXOFF
};

// Each is applied to an open port, so it also shows that a change is sent at once.
const LineCase kLineCases[] = {
    {"9600 7E2",
     [](TComPort& p) {
         // On an open port each setter sends a line of its own, so the steps between must be valid
         // too: 8N1 at 9600, then 7N1, 7E1 and at last 7E2.
         p.SetBaudRate(TBaudRate::br9600);
         p.SetDataBits(TDataBits::dbSeven);
         p.SetParityBits(TParityBits::prEven);
         p.SetStopBits(TStopBits::sbTwoStopBits);
     },
     9600, CS7 | PARENB | CSTOPB, 0},
    {"57600 6O1",
     [](TComPort& p) {
         p.SetBaudRate(TBaudRate::br57600);
         p.SetDataBits(TDataBits::dbSix);
         p.SetParityBits(TParityBits::prOdd);
     },
     57600, CS6 | PARENB | PARODD, 0},
    {"mark parity", [](TComPort& p) { p.SetParityBits(TParityBits::prMark); }, 115200,
     CS8 | PARENB | CMSPAR | PARODD, 0},
    {"space parity", [](TComPort& p) { p.SetParityBits(TParityBits::prSpace); }, 115200,
     CS8 | PARENB | CMSPAR, 0},
    {"5 data bits, 1.5 stop bits",
     [](TComPort& p) {
         // The data bits must come first: 1.5 stop bits while the port still has 8 data bits is
         // refused.
         p.SetDataBits(TDataBits::dbFive);
         p.SetStopBits(TStopBits::sbOne5StopBits);
     },
     115200, CS5 | CSTOPB, 0},
    {"hardware flow", [](TComPort& p) { p.SetFlowControlKind(TFlowControl::fcHardware); }, 115200,
     CS8 | CRTSCTS, 0},
    {"software flow", [](TComPort& p) { p.SetFlowControlKind(TFlowControl::fcSoftware); }, 115200,
     CS8, IXON | IXOFF},
    {"only XON/XOFF out", [](TComPort& p) { p.SetXonXoffOut(true); }, 115200, CS8, IXON},
    {"custom 250000",
     [](TComPort& p) {
         // The number is stored first, so that the switch to brCustom on an open port already has
         // 250000 to send.
         p.SetCustomBaudRate(250000);
         p.SetBaudRate(TBaudRate::brCustom);
     },
     250000, CS8, 0},
    {"custom rate with a standard speed",
     [](TComPort& p) {
         p.SetCustomBaudRate(19200);
         p.SetBaudRate(TBaudRate::brCustom);
     },
     19200, CS8, 0},
    {"14400, no B constant", [](TComPort& p) { p.SetBaudRate(TBaudRate::br14400); }, 14400, CS8, 0},
    {"56000", [](TComPort& p) { p.SetBaudRate(TBaudRate::br56000); }, 56000, CS8, 0},
    {"128000", [](TComPort& p) { p.SetBaudRate(TBaudRate::br128000); }, 128000, CS8, 0},
    {"256000", [](TComPort& p) { p.SetBaudRate(TBaudRate::br256000); }, 256000, CS8, 0},
    {"110", [](TComPort& p) { p.SetBaudRate(TBaudRate::br110); }, 110, CS8, 0},
};

TEST(LineSettings, EachSettingBecomesTheTermiosItNeeds) {
    for (const LineCase& c : kLineCases) {
        SCOPED_TRACE(c.name);
        THandOver handOver;
        TComPort port(handOver);  // closed: the setters only record
        c.apply(port);
        // The start value is wrong on purpose, so that a bit TermiosFor fails to clear shows up.
        // CSIZE is a field, not a set of flags: on Linux, adding CS6 to the CS7 left here would
        // give CS8.
        termios start{};
        start.c_lflag = ICANON | ECHO | ISIG;
        start.c_oflag = OPOST;
        start.c_iflag = ICRNL | IXANY;
        start.c_cflag = CS7 | PARENB | HUPCL;
        const termios tio = TermiosFor(start, port.LineSettings());
        EXPECT_EQ(tio.c_cflag & kFraming, c.framing);
        EXPECT_EQ(tio.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
        EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL), c.softwareFlow);
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(tio.c_oflag & OPOST, 0u);
        // Expected in every case, even where neither IXON nor IXOFF is set; the terminal test
        // looks at these characters only with software flow control.
        EXPECT_EQ(tio.c_cc[VSTART], 17);
        EXPECT_EQ(tio.c_cc[VSTOP], 19);
        EXPECT_EQ(tio.c_cc[VMIN], 1);
        EXPECT_EQ(tio.c_cc[VTIME], 0);
    }
}

TEST(LineSettings, EachSettingReachesTheTerminal) {
    for (const LineCase& c : kLineCases) {
        SCOPED_TRACE(c.name);
        // A new terminal and port for each case, so no setting carries over from the one before.
        test::PortOnPty open;
        PtyPair& pty = open.pty;
        TComPort& port = open.port;
        c.apply(port);
        const termios tio = pty.SlaveTermios();
        EXPECT_EQ(pty.SlaveSpeed(), c.speed);
        // Both sides are masked, so of "9600 7E2" only CSTOPB is compared here; its CS7 and PARENB
        // are proven by the test above.
        EXPECT_EQ(tio.c_cflag & kPtyKeeps, c.framing & kPtyKeeps);
        EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), c.softwareFlow);
        if (c.softwareFlow) {
            EXPECT_EQ(tio.c_cc[VSTART], 17);
            EXPECT_EQ(tio.c_cc[VSTOP], 19);
        }
        EXPECT_EQ(tio.c_lflag & ICANON, 0u) << "still raw";
    }
}

TEST(LineSettings, AStandardRateAfterACustomOneLeavesTermios2) {
    PtyPair pty;
    THandOver handOver;
    TComPort port(handOver);
    // Everything is set while the port is closed, so Open itself has to bring up the custom rate.
    port.SetPort(pty.Path());
    port.SetCustomBaudRate(250000);
    port.SetBaudRate(TBaudRate::brCustom);
    port.Open();
    // An assertion, because without the custom rate in force the change below would prove nothing.
    ASSERT_EQ(pty.SlaveSpeed(), 250000);
    port.SetBaudRate(TBaudRate::br38400);
    const termios tio = pty.SlaveTermios();
    // 250000 has no B constant. After the change the speed codes for both directions and the
    // numeric speed must agree on 38400 again.
    EXPECT_EQ(cfgetospeed(&tio), B38400);
    EXPECT_EQ(cfgetispeed(&tio), B38400);
    EXPECT_EQ(pty.SlaveSpeed(), 38400);
}

TEST(LineSettings, ALineTheDeviceCannotRunIsRefused) {
    const struct {
        const char* name;
        std::function<void(TComPort&)> apply;
    } cases[] = {
        {"1.5 stop bits with 8 data bits",
         [](TComPort& p) { p.SetStopBits(TStopBits::sbOne5StopBits); }},
        {"1.5 stop bits with 7 data bits",
         [](TComPort& p) {
             p.SetDataBits(TDataBits::dbSeven);
             p.SetStopBits(TStopBits::sbOne5StopBits);
         }},
        // termios would run 1.5 instead: CSTOPB with 5 data bits is 1.5 stop bits.
        {"2 stop bits with 5 data bits",
         [](TComPort& p) {
             p.SetDataBits(TDataBits::dbFive);
             p.SetStopBits(TStopBits::sbTwoStopBits);
         }},
        {"custom rate 0",
         [](TComPort& p) {
             p.SetCustomBaudRate(0);
             p.SetBaudRate(TBaudRate::brCustom);
         }},
        {"negative custom rate",
         [](TComPort& p) {
             p.SetBaudRate(TBaudRate::brCustom);
             p.SetCustomBaudRate(-9600);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::PortOnPty open;
        PtyPair& pty = open.pty;
        TComPort& port = open.port;
        // The system's error appears both as a code and in the text; on Linux EINVAL is 22, so the
        // message ends in "(Error: 22)".
        test::ExpectCode([&] { c.apply(port); }, CE_SetStateFailed, EINVAL,
                         "SetCommState function failed (Error: " + std::to_string(EINVAL) + ")");
        EXPECT_TRUE(port.Connected());
        // CSTOPB is a bit the pseudo-terminal does keep, so a stop bit setting sent before the
        // refusal would be visible here.
        EXPECT_EQ(pty.SlaveTermios().c_cflag & CSTOPB, 0u) << "the refused line was not half set";
    }
}

}  // namespace
}  // namespace ortavo
