#!/usr/bin/env python3
"""A rack of 1, 4 and 16 simulated devices asked `battery firmware` by one ortavo-query run:
the run's wall time (16 devices should take at most 1.2 times one device's) and the CPU
time per query (user + system of the tool, which should stay flat as the rack grows).

    rack_bench.py ORTAVO-QUERY ORTAVO-SIM [ROUNDS]

The sizes run in turn, round by round, so that drift of a shared machine hits them alike;
every figure is a median over the rounds.
"""

import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

SIZES = [1, 4, 16]


def start_sims(sim, count):
    sims = []
    for _ in range(count):
        process = subprocess.Popen([sim], stdout=subprocess.PIPE, text=True)
        pty = process.stdout.readline().strip()
        if not pty.startswith("/"):
            raise SystemExit("rack_bench: ortavo-sim did not start")
        sims.append((process, pty))
    return sims


def run_once(query, ptys, settings):
    args = [query, "battery", "firmware", "--settings", settings]
    for pty in ptys:
        args += ["--port", pty]
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    started = time.monotonic()
    done = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    took = time.monotonic() - started
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        raise SystemExit("rack_bench: the run failed (%d): %s" % (done.returncode, done.stderr))
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return took, cpu / (2 * len(ptys))


def main():
    query, sim = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 15
    sims = start_sims(sim, max(SIZES))
    settings = tempfile.NamedTemporaryFile(suffix=".INI", delete=False)
    settings.close()
    try:
        ptys = [pty for _, pty in sims]
        wall = {n: [] for n in SIZES}
        cpu = {n: [] for n in SIZES}
        for _ in range(rounds):
            for n in SIZES:
                took, per_query = run_once(query, ptys[:n], settings.name)
                wall[n].append(took)
                cpu[n].append(per_query)
    finally:
        os.unlink(settings.name)
        for process, _ in sims:
            process.terminate()
            process.wait()
    print("Rack of simulated devices, battery firmware, one run (%d rounds, medians)" % rounds)
    for n in SIZES:
        print("  %2d devices: %7.1f ms the run (min %.1f, max %.1f), CPU %.3f ms per query"
              % (n, 1000 * statistics.median(wall[n]), 1000 * min(wall[n]), 1000 * max(wall[n]),
                 1000 * statistics.median(cpu[n])))
    ratio = statistics.median(wall[16]) / statistics.median(wall[1])
    cpu_ratio = statistics.median(cpu[16]) / statistics.median(cpu[1])
    print("goal: %-28s %-50s goal %-14s %s" % (
        "Rack of 16, wall time", "x%.2f of one device's (CPU per query x%.2f)" % (ratio, cpu_ratio),
        "<= x1.2", "met" if ratio <= 1.2 else "MISSED"))


if __name__ == "__main__":
    main()
