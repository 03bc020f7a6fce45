#pragma once
// Line speeds that have no Bnnn constant, through termios2 and BOTHER. Kept apart because
// the kernel's termios2 headers cannot share a translation unit with <termios.h>.

namespace ortavo {

// Sets the line to run at speed bits per second in both directions and reads the rate
// back. Returns 0, the failing call's errno, or EINVAL when the driver settled on a rate
// more than 2 % away from speed.
int SetCustomBaudRate(int fd, int speed);

// Puts the output rate the line runs at now into speed. Returns 0 or errno.
int ReadBaudRate(int fd, int& speed);

}  // namespace ortavo
