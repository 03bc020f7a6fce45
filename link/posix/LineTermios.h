#pragma once
// The line parameters as termios settings, and the modem lines DTR and RTS.

#include "link/ComTypes.h"

#include <termios.h>

namespace ortavo {

// Sends the whole line: speed, framing, raw mode, flow control, then DTR and RTS. Returns 0
// or errno; a line the device cannot run (1.5 stop bits with more than 5 data bits, 2 stop
// bits with 5, a rate of 0 or less, flow control or filtering that the driver does not offer)
// fails with EINVAL.
int ApplyLine(int fd, const TLineSettings& line);

// current changed to run line raw, with VMIN 1 and VTIME 0. The speed is set here only when
// it has a Bnnn constant; other rates need SetCustomBaudRate afterwards.
termios TermiosFor(const termios& current, const TLineSettings& line);

// Raises or lowers RTS. A device without modem lines (a pseudo-terminal) is not an error.
// Returns 0 or errno.
int SetRTS(int fd, bool on);

// CTS, DSR, RI and DCD; all false on a device without modem lines. Returns 0 or errno.
int ReadModemLines(int fd, bool& cts, bool& dsr, bool& ring, bool& rlsd);

}  // namespace ortavo
