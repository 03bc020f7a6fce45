#pragma once
// A terminal as a login line leaves it (canonical input with echo and signals, CR to NL,
// output post-processing, hang-up on close, 9600 bits per second), and a check that a
// terminal's settings are all as they were: flags, line discipline and every control
// character.

#include <gtest/gtest.h>

#include <termios.h>

namespace ortavo::test {

inline termios LoginLine(termios line) {
    line.c_iflag = ICRNL | IXON | BRKINT | IMAXBEL;
    line.c_oflag = OPOST | ONLCR;
    line.c_lflag = ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | ISIG | IEXTEN;
    line.c_cflag = (line.c_cflag & ~CSIZE) | CS8 | CREAD | HUPCL;
    line.c_cc[VMIN] = 1;
    line.c_cc[VTIME] = 0;
    line.c_cc[VINTR] = 3;
    line.c_cc[VERASE] = 127;
    cfsetispeed(&line, B9600);
    cfsetospeed(&line, B9600);
    return line;
}

inline void ExpectSameLine(const termios& found, const termios& now) {
    EXPECT_EQ(now.c_iflag, found.c_iflag);
    EXPECT_EQ(now.c_oflag, found.c_oflag);
    EXPECT_EQ(now.c_cflag, found.c_cflag);
    EXPECT_EQ(now.c_lflag, found.c_lflag);
    EXPECT_EQ(now.c_line, found.c_line);
    for (int i = 0; i < NCCS; ++i)
        EXPECT_EQ(now.c_cc[i], found.c_cc[i]) << "control character " << i;
    EXPECT_EQ(cfgetispeed(&now), cfgetispeed(&found));
    EXPECT_EQ(cfgetospeed(&now), cfgetospeed(&found));
}

}  // namespace ortavo::test
