#!/usr/bin/env python3
"""`ortavo-query battery --repeat N` beside the floor (bench/plain_peer.c) and the library's
own query (bench_battery_query), each against an ortavo-sim of its own, round by round.

    repeat_bench.py BUILD_DIR [ROUNDS [QUERIES]]

The tool's figure is its period: the time between one printed value and the next, read off
its standard output as the lines come (the median over a run), which is what a query costs
it from start to start, its printing and its verdict on bytes behind the reply included. The
floor's and the library's are the median latency each reports of its own queries, asked back
to back. Ratios are taken round by round and their median is the figure. Each program runs
pinned to a CPU of its own (taskset), the simulators on others, when the machine has 6 CPUs.
"""

import os
import re
import statistics
import subprocess
import sys
import tempfile
import time


def pinned(cpu, args):
    if cpu is None:
        return args
    return ["taskset", "-c", str(cpu)] + args


def start_sim(sim, cpu):
    process = subprocess.Popen(pinned(cpu, [sim]), stdout=subprocess.PIPE, text=True)
    pty = process.stdout.readline().strip()
    if not pty.startswith("/"):
        raise SystemExit("repeat_bench: ortavo-sim did not start")
    return process, pty


def tool_period(query, pty, settings, queries, cpu):
    args = pinned(cpu, [query, "battery", "--port", pty, "--settings", settings,
                        "--repeat", str(queries)])
    process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    stamps = []
    for line in iter(process.stdout.readline, b""):
        stamps.append(time.monotonic())
        if line.strip() != b"3.00":
            raise SystemExit("repeat_bench: ortavo-query printed %r" % line)
    error = process.stderr.read()
    if process.wait() != 0:
        raise SystemExit("repeat_bench: ortavo-query failed: %s" % error.decode())
    return 1000 * statistics.median(b - a for a, b in zip(stamps, stamps[1:]))


def floor_latency(peer, pty, queries, cpu):
    done = subprocess.run(pinned(cpu, [peer]), input="battery %s %d\nquit\n" % (pty, queries),
                          capture_output=True, text=True, check=True)
    latencies = [int(line.split()[0]) / 1e6 for line in done.stdout.splitlines()
                 if re.match(r"^\d+ [01]$", line)]
    return statistics.median(latencies)


def library_latency(bench, pty, queries, cpu):
    done = subprocess.run(pinned(cpu, [bench, str(queries), pty]), capture_output=True,
                          text=True, check=True)
    found = re.search(r"latency ms min / median / max\s+[\d.]+ / ([\d.]+) /", done.stdout)
    if not found:
        raise SystemExit("repeat_bench: no latency from bench_battery_query:\n" + done.stdout)
    return float(found.group(1))


def main():
    build = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    queries = int(sys.argv[3]) if len(sys.argv) > 3 else 40
    cpus = sorted(os.sched_getaffinity(0))
    own, sims = (cpus[1], cpus[2:5]) if len(cpus) >= 6 else (None, [None] * 3)
    query = os.path.join(build, "tools", "ortavo-query")
    sim = os.path.join(build, "tools", "ortavo-sim")
    peer = os.path.join(build, "bench", "bench_plain_peer")
    bench = os.path.join(build, "bench", "bench_battery_query")
    started = [start_sim(sim, cpu) for cpu in sims]
    settings = tempfile.NamedTemporaryFile(suffix=".INI", delete=False)
    settings.close()
    figures = {"floor": [], "library": [], "tool": []}
    try:
        ptys = [pty for _, pty in started]
        for _ in range(rounds):
            figures["floor"].append(floor_latency(peer, ptys[0], queries, own))
            figures["library"].append(library_latency(bench, ptys[1], queries, own))
            figures["tool"].append(tool_period(query, ptys[2], settings.name, queries, own))
    finally:
        os.unlink(settings.name)
        for process, _ in started:
            process.terminate()
            process.wait()
    print("ortavo-query battery --repeat %d, %d rounds%s: ms a query, min / median / max"
          % (queries, rounds, ", pinned to CPU %d" % own if own is not None else ""))
    names = {"floor": "floor: plain calls in C (latency)",
             "library": "library's query (latency)",
             "tool": "ortavo-query --repeat (period)"}
    for key in ("floor", "library", "tool"):
        values = figures[key]
        print("  %-36s %.3f / %.3f / %.3f" % (names[key], min(values), statistics.median(values),
                                              max(values)))
    tool = statistics.median(t / f for t, f in zip(figures["tool"], figures["floor"]))
    library = statistics.median(l / f for l, f in zip(figures["library"], figures["floor"]))
    print("goal: %-28s %-50s goal %-14s %s" % (
        "ortavo-query --repeat", "x%.4f the floor (the library's query x%.4f)" % (tool, library),
        "<= x1.002", "met" if tool <= 1.002 else "MISSED"))


if __name__ == "__main__":
    main()
