#!/usr/bin/python3
"""The peer for ortavo-bench: the same device queries done with pyserial (Debian's
python3-serial). Reads one request per line on stdin and answers on stdout:

  battery PORT N  ->  N lines "latency_ns ok", then "done CPU_NS"
  fw PORT N       ->  per line: "ready", then, once the line is in, "t1_ns ok"; then "done"

CPU_NS is the process's CPU time for the N queries, the printing left out. Times are
CLOCK_MONOTONIC (time.monotonic_ns), the clock std::chrono::steady_clock reads, so
the benchmark can compare them with its own.
"""
import sys
import time

import serial


def say(*words):
    print(*words, flush=True)


def battery(port, count):
    cpu = 0
    with serial.Serial(port, 115200, timeout=1.0) as line:
        for _ in range(count):
            t0, c0 = time.perf_counter_ns(), time.process_time_ns()
            line.reset_input_buffer()
            line.reset_output_buffer()
            time.sleep(0.05)
            line.reset_input_buffer()
            line.reset_output_buffer()
            line.write(b" 8\r")
            reply = line.read(2)
            t1, c1 = time.perf_counter_ns(), time.process_time_ns()
            cpu += c1 - c0
            say(t1 - t0, int(reply == b"\x00\x02"))
    say("done", cpu)


def firmware(port, count):
    with serial.Serial(port, 115200, timeout=2.0) as line:
        for _ in range(count):
            say("ready")
            text = line.read_until(b"\r\n")
            t1 = time.monotonic_ns()
            say(t1, int(text == b"V1.2\r\n"))
    say("done")


def main():
    say("pyserial", serial.VERSION)
    for request in sys.stdin:
        words = request.split()
        if not words:
            continue
        if words[0] == "battery":
            battery(words[1], int(words[2]))
        elif words[0] == "fw":
            firmware(words[1], int(words[2]))
        elif words[0] == "quit":
            break


main()
