#!/usr/bin/env python3
"""Asks an Ortavo (or ortavo-sim) on a serial port for its battery voltage and firmware.

Standard library only:  tools/sim-query.py /dev/pts/7
"""
import os
import select
import sys
import termios
import time


def open_port(path):
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    attrs = termios.tcgetattr(fd)
    # Raw 8N1 at 115200, as the device expects: no echo, no line editing, no translation.
    attrs[0] = 0                                                   # iflag
    attrs[1] = 0                                                   # oflag
    attrs[2] = termios.CS8 | termios.CREAD | termios.CLOCAL        # cflag
    attrs[3] = 0                                                   # lflag
    attrs[4] = attrs[5] = termios.B115200                          # speeds
    attrs[6][termios.VMIN] = 0
    attrs[6][termios.VTIME] = 0
    termios.tcsetattr(fd, termios.TCSANOW, attrs)
    termios.tcflush(fd, termios.TCIOFLUSH)
    return fd


def read_until(fd, done, timeout=1.0):
    data = b""
    deadline = time.monotonic() + timeout
    while not done(data):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise TimeoutError("no reply within %.1f s (got %d bytes: %r%s)"
                               % (timeout, len(data), data[:32], "..." if len(data) > 32 else ""))
        chunk = os.read(fd, 256)
        if not chunk:
            raise EOFError("the port hung up")
        data += chunk
    return data


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: sim-query.py PORT")
    fd = open_port(sys.argv[1])
    try:
        os.write(fd, b" 8\r")
        reply = read_until(fd, lambda d: len(d) >= 2)
        raw = reply[0] + 256 * reply[1]
        print("battery: %.2f V (raw %d)" % (raw * 6 / 1024, raw))
        os.write(fd, b" 9\r")
        line = read_until(fd, lambda d: b"\r\n" in d)
        print("firmware: %s" % line.split(b"\r\n")[0].decode("latin-1"))
    finally:
        os.close(fd)


if __name__ == "__main__":
    main()
