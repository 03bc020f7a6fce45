#include "link/posix/LineTermios.h"

#include "link/posix/CustomBaudRate.h"
#include "base/posix/openrules/DeviceNumber.h"

#include <cerrno>
#include <sys/ioctl.h>
#include <sys/stat.h>

namespace ortavo {
namespace {

// The Bnnn constant for speed, or B0 when there is none and termios2 has to set it.
speed_t StandardSpeed(int speed) {
    switch (speed) {
        case 50: return B50;
        case 75: return B75;
        case 110: return B110;
        case 134: return B134;
        case 150: return B150;
        case 200: return B200;
        case 300: return B300;
        case 600: return B600;
        case 1200: return B1200;
        case 1800: return B1800;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
        case 230400: return B230400;
        case 460800: return B460800;
        case 500000: return B500000;
        case 576000: return B576000;
        case 921600: return B921600;
        case 1000000: return B1000000;
        case 1152000: return B1152000;
        case 1500000: return B1500000;
        case 2000000: return B2000000;
        case 2500000: return B2500000;
        case 3000000: return B3000000;
        case 3500000: return B3500000;
        case 4000000: return B4000000;
        default: return B0;
    }
}

tcflag_t DataBitsFlag(TDataBits bits) {
    switch (bits) {
        case TDataBits::dbFive: return CS5;
        case TDataBits::dbSix: return CS6;
        case TDataBits::dbSeven: return CS7;
        case TDataBits::dbEight: return CS8;
    }
    return CS8;
}

tcflag_t ParityFlags(TParityBits bits) {
    switch (bits) {
        case TParityBits::prNone: return 0;
        case TParityBits::prOdd: return PARENB | PARODD;
        case TParityBits::prEven: return PARENB;
        case TParityBits::prMark: return PARENB | CMSPAR | PARODD;
        case TParityBits::prSpace: return PARENB | CMSPAR;
    }
    return 0;
}

// Linux has no DSR flow control, no DSR sensitivity, no DTR handshake, no null stripping and
// can replace a byte with a parity error by 0 only. Refusing them beats running a line that
// differs from the one asked for.
bool CanRun(const TLineSettings& line) {
    const TComFlowControl& flow = line.FlowControl;
    if (line.Speed() <= 0)
        return false;
    // CSTOPB is the only stop-bit flag: with 5 data bits it means 1.5, so 5 data bits can
    // run 1 or 1.5 stop bits and no other size can run 1.5.
    const bool fiveDataBits = line.DataBits == TDataBits::dbFive;
    if (line.StopBits == TStopBits::sbOne5StopBits && !fiveDataBits)
        return false;
    if (line.StopBits == TStopBits::sbTwoStopBits && fiveDataBits)
        return false;
    if (flow.OutDSRFlow || flow.DSRSensitivity || flow.ControlDTR == TDTRFlowControl::dtrHandshake)
        return false;
    if (line.DiscardNull)
        return false;
    if (line.Parity.Check && line.Parity.Replace && line.Parity.ReplaceChar != 0)
        return false;
    return true;
}

bool UsesCtsRts(const TComFlowControl& flow) {
    return flow.ControlRTS == TRTSFlowControl::rtsHandshake || flow.OutCTSFlow;
}

// Pseudo-terminal slaves carry whole bytes whatever the framing: the kernel keeps their
// CSIZE at CS8 and PARENB off, and refuses (EINVAL) a request that changes nothing else.
bool IsPseudoTerminal(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 && IsPseudoTerminalSlave(info);
}

// tcsetattr succeeds when any one change took; only a read-back shows what the line runs.
bool Matches(const termios& wanted, const termios& actual, bool standardSpeed) {
    constexpr tcflag_t kCflags = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
    constexpr tcflag_t kIflags = INPCK | IXON | IXOFF;
    if ((wanted.c_cflag & kCflags) != (actual.c_cflag & kCflags))
        return false;
    if ((wanted.c_iflag & kIflags) != (actual.c_iflag & kIflags))
        return false;
    return !standardSpeed || cfgetospeed(&wanted) == cfgetospeed(&actual);
}

bool NoModemLines(int error) {
    return error == ENOTTY || error == EINVAL;
}

int SetLine(int fd, int line, bool on) {
    if (ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) < 0 && !NoModemLines(errno))
        return errno;
    return 0;
}

}  // namespace

// Raw bytes both ways; the driver gives no byte a meaning except the XON/XOFF characters
// when software flow control is on.
termios TermiosFor(const termios& current, const TLineSettings& line) {
    const TComFlowControl& flow = line.FlowControl;
    termios tio = current;
    cfmakeraw(&tio);
    // A clear CIBAUD makes the input rate follow the output rate, also after termios2 set
    // a split custom rate.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CIBAUD);
    tio.c_cflag |= CREAD | CLOCAL | DataBitsFlag(line.DataBits) | ParityFlags(line.Parity.Bits);
    // With 5 data bits, CSTOPB means 1.5 stop bits to the UART.
    if (line.StopBits != TStopBits::sbOneStopBit)
        tio.c_cflag |= CSTOPB;
    if (UsesCtsRts(flow))
        tio.c_cflag |= CRTSCTS;
    tio.c_iflag &= ~(INPCK | IGNPAR | PARMRK | IXON | IXOFF | IXANY);
    if (line.Parity.Check)
        tio.c_iflag |= INPCK;
    if (flow.XonXoffOut)
        tio.c_iflag |= IXON;
    if (flow.XonXoffIn)
        tio.c_iflag |= IXOFF;
    tio.c_cc[VSTART] = flow.XonChar;
    tio.c_cc[VSTOP] = flow.XoffChar;
    // Ready as soon as one byte waits: the input watch counts arrivals on that (InputWatch.h).
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    const speed_t speed = StandardSpeed(line.Speed());
    cfsetispeed(&tio, speed == B0 ? B38400 : speed);
    cfsetospeed(&tio, speed == B0 ? B38400 : speed);
    return tio;
}

int ApplyLine(int fd, const TLineSettings& line) {
    if (!CanRun(line))
        return EINVAL;
    termios tio{};
    if (tcgetattr(fd, &tio) < 0)
        return errno;
    tio = TermiosFor(tio, line);
    if (IsPseudoTerminal(fd))
        tio.c_cflag = (tio.c_cflag & ~(CSIZE | PARENB)) | CS8;
    if (tcsetattr(fd, TCSANOW, &tio) < 0)
        return errno;
    termios actual{};
    if (tcgetattr(fd, &actual) < 0)
        return errno;
    const bool standardSpeed = StandardSpeed(line.Speed()) != B0;
    if (!Matches(tio, actual, standardSpeed))
        return EINVAL;
    if (!standardSpeed) {
        if (const int error = SetCustomBaudRate(fd, line.Speed()))
            return error;
    }
    const TComFlowControl& flow = line.FlowControl;
    const bool dtr = flow.ControlDTR == TDTRFlowControl::dtrEnable;
    const bool rts = flow.ControlRTS == TRTSFlowControl::rtsEnable ||
                     flow.ControlRTS == TRTSFlowControl::rtsHandshake;
    if (const int error = SetLine(fd, TIOCM_DTR, dtr))
        return error;
    return SetLine(fd, TIOCM_RTS, rts);
}

int SetRTS(int fd, bool on) {
    return SetLine(fd, TIOCM_RTS, on);
}

int ReadModemLines(int fd, bool& cts, bool& dsr, bool& ring, bool& rlsd) {
    int status = 0;
    if (ioctl(fd, TIOCMGET, &status) < 0) {
        if (!NoModemLines(errno))
            return errno;
        status = 0;
    }
    cts = status & TIOCM_CTS;
    dsr = status & TIOCM_DSR;
    ring = status & TIOCM_RI;
    rlsd = status & TIOCM_CD;
    return 0;
}

}  // namespace ortavo
