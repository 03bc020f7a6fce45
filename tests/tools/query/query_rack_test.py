#!/usr/bin/env python3
"""ortavo-query over several ports at once (a rack), against ortavo-sim programs and played
devices on pseudo-terminals; its JUnit file is read with xml.etree, its JSON with json.

    query_rack_test.py ORTAVO-QUERY ORTAVO-SIM [unittest options]

As in query_program_test.py, every port named here is a terminal of the test's own.
"""

import csv
import fcntl
import json
import os
import select
import signal
import subprocess
import sys
import tempfile
import shutil
import termios
import time
import unittest
import xml.etree.ElementTree as ElementTree

import query_program_test as base
from query_program_test import PlayedDevice, RUN_BOUND

QUERY = None
SIM = None


class Simulators:
    """ortavo-sim programs, one per list of arguments, each on a terminal of its own."""

    def __init__(self, *modes):
        self.sims = []
        try:
            for args in modes:
                self.sims.append(base.Simulator(*args))
        except BaseException:
            self.stop()
            raise

    @property
    def ptys(self):
        return [sim.pty for sim in self.sims]

    def stop(self):
        for sim in self.sims:
            sim.stop()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def login_line(pty):
    """Gives the terminal a getty's settings (canonical, echo, 9600) through a descriptor of
    the test's own, and returns them as the terminal took them."""
    fd = os.open(pty, os.O_RDWR | os.O_NOCTTY)
    try:
        attrs = termios.tcgetattr(fd)
        attrs[0] = termios.ICRNL | termios.IXON | termios.BRKINT
        attrs[1] = termios.OPOST | termios.ONLCR
        attrs[3] = termios.ICANON | termios.ECHO | termios.ECHOE | termios.ISIG | termios.IEXTEN
        attrs[4] = attrs[5] = termios.B9600
        termios.tcsetattr(fd, termios.TCSANOW, attrs)
        return termios.tcgetattr(fd)
    finally:
        os.close(fd)


def line_of(pty):
    fd = os.open(pty, os.O_RDWR | os.O_NOCTTY)
    try:
        return termios.tcgetattr(fd)
    finally:
        os.close(fd)


def end_signals_at_default():
    """For a child: a test started in the background (SIGINT ignored) or by nohup still sends
    the tool signals that end it; one it was started with ignored would stay ignored."""
    for number in [signal.SIGINT, signal.SIGHUP, signal.SIGTERM]:
        signal.signal(number, signal.SIG_DFL)


# nanosleep and clock_nanosleep on x86-64: where ThreadSanitizer's own background thread waits
# between its rounds, about ten times a second, in a build made with it.
SANITIZER_SLEEPS = {"35", "230"}


def built_with_thread_sanitizer(program):
    with open(program, "rb") as binary:
        return b"__tsan_init" in binary.read()


def context_switches(pid, but_sleepers=False):
    """Voluntary and involuntary, over every thread of the process (but_sleepers: but those
    asleep in a timed sleep, which none of the tool's own threads is while it waits)."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        if but_sleepers:
            with open("/proc/%d/task/%s/syscall" % (pid, task)) as syscall:
                if syscall.read().split()[0] in SANITIZER_SLEEPS:
                    continue
        with open("/proc/%d/task/%s/status" % (pid, task)) as status:
            for line in status:
                if "ctxt_switches" in line:
                    total += int(line.split()[1])
    return total


def junit_cases(path):
    """(slot, command) -> failure message or None, and the suite's element."""
    root = ElementTree.parse(path).getroot()
    suites = root.findall("testsuite") if root.tag == "testsuites" else [root]
    cases = {}
    for suite in suites:
        for case in suite.findall("testcase"):
            slot = case.get("classname")
            failure = case.find("failure")
            cases[(slot, case.get("name"))] = None if failure is None else failure.get("message")
    return cases, suites


class RackTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ortavo-rack-test-")
        self.defaults = os.path.join(self.folder, "defaults.INI")
        open(self.defaults, "w").close()

    def tearDown(self):
        shutil.rmtree(self.folder)

    def path(self, name):
        return os.path.join(self.folder, name)

    def rack_file(self, slots, name="bench.ini", extra=""):
        """slots: (section, port) pairs."""
        path = self.path(name)
        with open(path, "w", encoding="utf-8", newline="") as out:
            for section, port in slots:
                out.write("[%s]\r\nPort=%s\r\n%s\r\n" % (section, port, extra))
        return path

    def assertRun(self, result, code):
        self.assertEqual(result.returncode, code,
                         "stdout: %r\nstderr: %r" % (result.stdout, result.stderr))

    # --- The bench: 16 devices, three of them bad -------------------------------------------

    def test_a_rack_of_sixteen_with_two_silent_and_one_flooding(self):
        bad = {3: "silent", 9: "silent", 14: "flood"}
        modes = [["--mode", bad[i]] if i in bad else [] for i in range(16)]
        with Simulators(*modes) as sims:
            slots = [("slot%02d" % i, pty) for i, pty in enumerate(sims.ptys)]
            found = {pty: login_line(pty) for pty in sims.ptys}
            junit = self.path("bench.xml")
            started = time.monotonic()
            result = base.query("battery", "firmware", "--rack", self.rack_file(slots),
                                "--junit", junit)
            took = time.monotonic() - started
            self.assertRun(result, 3)
            for pty in sims.ptys:
                self.assertEqual(line_of(pty), found[pty], pty)
        cases, suites = junit_cases(junit)
        self.assertEqual(len(suites), 1)
        self.assertEqual(sorted(cases), sorted((name, command) for name, _ in slots
                                               for command in ["battery", "firmware"]))
        for i, (name, _) in enumerate(slots):
            for command in ["battery", "firmware"]:
                with self.subTest(slot=name, command=command):
                    if i in bad:
                        self.assertTrue(cases[(name, command)])
                    else:
                        self.assertIsNone(cases[(name, command)])
        self.assertEqual(suites[0].get("tests"), "32")
        self.assertEqual(suites[0].get("failures"), "6")
        # Each value line names its slot and port; the good ones all came.
        values = set(result.stdout.splitlines())
        for i, (name, pty) in enumerate(slots):
            if i not in bad:
                self.assertIn("%s\t%s\tbattery\t3.00" % (name, pty), values)
                self.assertIn("%s\t%s\tfirmware\tV1.2" % (name, pty), values)
        self.assertEqual(len(values), 26)
        # The two silent slots were asked at once: one after the other they take twice as long.
        silent_alone = sum(float(case.get("time")) for suite in suites
                           for case in suite.findall("testcase")
                           if case.get("classname") == "slot03")
        self.assertLess(took, 2 * silent_alone)

    # --- Lines and reports ------------------------------------------------------------------

    def test_each_line_names_its_slot_and_port(self):
        with Simulators([], ["--fw", "V9.9"]) as sims:
            one, two = sims.ptys
            plain = base.query("battery", "--port", one, "--port", two,
                               "--settings", self.defaults)
            self.assertRun(plain, 0)
            self.assertEqual(sorted(plain.stdout.splitlines()),
                             sorted(["%s\t%s\tbattery\t3.00" % (one, one),
                                     "%s\t%s\tbattery\t3.00" % (two, two)]))
            self.assertEqual(plain.stderr, "")
            rack = self.rack_file([("left", one), ("right", two)])
            both = base.query("firmware", "battery", "--rack", rack, "--json")
            self.assertRun(both, 0)
            lines = base.json_lines(both.stdout)
            self.assertEqual(lines[-1]["summary"]["count"], 4)
            queries = lines[:-1]
            self.assertEqual([list(q)[:4] for q in queries],
                             [["slot", "port", "identity", "command"]] * 4)
            by_slot = {}
            for q in queries:
                by_slot.setdefault(q["slot"], []).append((q["command"], q["value"], q["port"]))
            # battery before firmware on each port, whatever the order on the command line.
            self.assertEqual(by_slot, {"left": [("battery", "3.00", one), ("firmware", "V1.2", one)],
                                       "right": [("battery", "3.00", two), ("firmware", "V9.9", two)]})

    def test_the_reports_name_each_devices_identity(self):
        # A registered virtual port's identity is its link; the listing and the reports agree.
        runtime = self.path("runtime")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
        with base.Simulator("--register", env=env) as sim:
            name = "ortavo-sim-%d" % sim.process.pid
            link = os.path.join(runtime, "ortavo-check", "ports", name)
            rack = self.rack_file([("registered", name)])
            junit = self.path("bench.xml")
            result = base.query("battery", "--rack", rack, "--json", "--junit", junit, env=env)
            self.assertRun(result, 0)
            (only, summary) = base.json_lines(result.stdout)
            self.assertEqual(only["identity"], {"link": link})
            case = ElementTree.parse(junit).getroot().find(".//testcase")
            properties = {p.get("name"): p.get("value") for p in case.iter("property")}
            self.assertEqual(properties.get("link"), link)

    def test_a_csv_log_over_two_runs(self):
        with Simulators([], []) as sims:
            log = self.path("discharge.csv")
            rack = self.rack_file([("a", sims.ptys[0]), ("b,with comma", sims.ptys[1])])
            for _ in range(2):
                self.assertRun(base.query("battery", "--rack", rack, "--csv", log, "--repeat", "3",
                                          "--interval", "10"), 0)
        with open(log, newline="") as rows:
            table = list(csv.reader(rows))
        self.assertEqual(table[0][:2], ["time", "slot"])
        self.assertEqual(len(table), 1 + 2 * 2 * 3)
        self.assertEqual(sorted({row[1] for row in table[1:]}), ["a", "b,with comma"])
        for row in table[1:]:
            time.strptime(row[0][:19], "%Y-%m-%dT%H:%M:%S")

    # --- One bad slot fails only its own cases ----------------------------------------------

    def test_a_bad_slot_never_stops_the_others(self):
        held = PlayedDevice()
        holder = os.open(held.pty, os.O_RDWR | os.O_NOCTTY)
        try:
            fcntl.flock(holder, fcntl.LOCK_EX | fcntl.LOCK_NB)
            with Simulators([], [], ["--mode", "silent"]) as sims:
                missing = self.path("no-such-port")
                slots = [("good1", sims.ptys[0]), ("missing", missing), ("busy", held.pty),
                         ("silent", sims.ptys[2]), ("good2", sims.ptys[1])]
                junit = self.path("out.xml")
                result = base.query("battery", "--rack", self.rack_file(slots), "--junit", junit)
                # The weightiest: a port that cannot be opened.
                self.assertRun(result, 4)
        finally:
            os.close(holder)
            held.close()
        cases, _ = junit_cases(junit)
        self.assertIsNone(cases[("good1", "battery")])
        self.assertIsNone(cases[("good2", "battery")])
        for name in ["missing", "busy", "silent"]:
            self.assertTrue(cases[(name, "battery")], name)
        errors = result.stderr.splitlines()
        self.assertEqual(sorted(line.split(":")[1].strip() for line in errors),
                         ["busy", "missing", "silent"])

    # --- Refused before anything is opened --------------------------------------------------

    def test_command_lines_refused_before_any_port_is_opened(self):
        devices = [PlayedDevice(), PlayedDevice()]
        try:
            one, two = (device.pty for device in devices)
            link = self.path("link-to-one")
            os.symlink(one, link)
            rack = self.path("rack.ini")
            cases = [
                (["--port", one, "--port", one], "the slots '%s' and '%s' name the same device" % (one, one)),
                (["--port", one, "--port", two, "--port", link],
                 "the slots '%s' and '%s' name the same device" % (one, link)),
                (["--rack", self.rack_file([("a", one), ("b", link)], "same.ini")],
                 "the slots 'a' and 'b' name the same device"),
                (["--rack", self.rack_file([("a", one), ("A", two)], "twice.ini")],
                 "names the slot 'A' twice"),
                (["--rack", self.rack_file([], "empty.ini")], "has no slot"),
                (["--rack", self.path("none.ini")], "cannot read the rack file"),
                (["--rack", self.rack_file([("a", one)], "r.ini"), "--port", two], "--rack names the ports"),
                (["--port", one, "--settle", "10"], "--settle belongs to --wait"),
                (["--port", one, "--wait", "soon"], "--wait: 'soon' is no number of seconds"),
            ]
            with open(self.path("noport.ini"), "w") as out:
                out.write("[a]\nBaudRate=9600\n")
            cases.append((["--rack", self.path("noport.ini")], "names no port for the slot 'a'"))
            for args, words in cases:
                with self.subTest(args=args):
                    result = base.query("battery", "--settings", self.defaults, *args) \
                        if "--rack" not in args else base.query("battery", *args)
                    self.assertRun(result, 2)
                    self.assertEqual(result.stdout, "")
                    self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
                    self.assertIn(words, result.stderr)
                    for device in devices:
                        ready, _, _ = select.select([device.master], [], [], 0)
                        self.assertEqual(ready, [], "a byte reached %s" % device.pty)
        finally:
            for device in devices:
                device.close()

    # --- End signals end every slot ---------------------------------------------------------

    def test_an_end_signal_ends_every_slot_and_keeps_the_reports(self):
        for number in [signal.SIGINT, signal.SIGTERM, signal.SIGHUP]:
            with self.subTest(signal=number), Simulators([], [], ["--mode", "silent"]) as sims:
                found = {pty: login_line(pty) for pty in sims.ptys}
                rack = self.rack_file([("s%d" % i, pty) for i, pty in enumerate(sims.ptys)])
                junit, log = self.path("run.xml"), self.path("run.csv")
                for stale in [junit, log]:
                    if os.path.exists(stale):
                        os.unlink(stale)
                process = subprocess.Popen(
                    [QUERY, "battery", "firmware", "--rack", rack, "--repeat", "100000",
                     "--interval", "50", "--junit", junit, "--csv", log],
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                    preexec_fn=end_signals_at_default)
                for _ in range(4):
                    process.stdout.readline()
                process.send_signal(number)
                out, err = process.communicate(timeout=RUN_BOUND)
                self.assertEqual(process.returncode, 128 + number, err)
                for pty in sims.ptys:
                    self.assertEqual(line_of(pty), found[pty], pty)
                self.assertIn("interrupted", err)
                cases, suites = junit_cases(junit)
                with open(log, newline="") as rows:
                    logged = list(csv.reader(rows))[1:]
                # A testcase per slot and command, of every query the log has.
                self.assertGreaterEqual(len(logged), 4)
                self.assertEqual({(row[1], row[4]) for row in logged}, set(cases))
                self.assertEqual(int(suites[0].get("tests")), len(cases))

    # --- Waiting for a device ---------------------------------------------------------------

    def test_wait_finds_a_link_when_it_appears_without_spinning(self):
        settle_ms = 300
        with PlayedDevice() as device:
            link = self.path("by-id-link")
            process = subprocess.Popen(
                [QUERY, "battery", "--port", link, "--settings", self.defaults, "--wait", "20",
                 "--settle", str(settle_ms)],
                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            try:
                # Started and waiting: then nothing may wake it while nothing changes.
                time.sleep(0.5)
                sanitized = built_with_thread_sanitizer(QUERY)
                before = context_switches(process.pid, sanitized)
                time.sleep(1.0)
                woken = context_switches(process.pid, sanitized) - before
                os.symlink(device.pty, link)
                appeared = time.monotonic()
                command, _ = device.next_command()
                asked = time.monotonic() - appeared
                device.answer(base.REPLIES[command])
                out, err = process.communicate(timeout=RUN_BOUND)
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
        self.assertEqual(woken, 0)
        self.assertEqual((process.returncode, out, err), (0, "3.00\n", ""))
        self.assertGreaterEqual(asked, settle_ms / 1000)
        self.assertLess(asked, settle_ms / 1000 + 0.25)

    def test_wait_ends_as_a_run_does(self):
        missing = self.path("never-there")
        for args, code, bound in [
                (["--wait", "0.5"], 4, 5),  # the time is up: the opening says why
                (["--wait", "60"], 128 + signal.SIGTERM, 5)]:  # a signal ends the wait
            with self.subTest(args=args):
                started = time.monotonic()
                process = subprocess.Popen([QUERY, "battery", "--port", missing, "--settings",
                                            self.defaults, *args],
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                           text=True, preexec_fn=end_signals_at_default)
                if code > 128:
                    time.sleep(0.3)
                    process.send_signal(signal.SIGTERM)
                out, err = process.communicate(timeout=RUN_BOUND)
                self.assertEqual(process.returncode, code, err)
                self.assertLess(time.monotonic() - started, bound)
                if code == 4:
                    self.assertIn("Unable to open com port", err)

    def test_a_port_that_goes_away_during_a_repeat(self):
        link = self.path("replugged")
        for wait, code, failures in [(["--wait", "10", "--settle", "50"], 0, 0), ([], 4, None)]:
            with self.subTest(wait=wait):
                first = base.Simulator("--link", link)
                process = subprocess.Popen(
                    [QUERY, "battery", "--port", link, "--settings", self.defaults, "--repeat",
                     "6", "--interval", "100", "--json", *wait],
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                second = None
                try:
                    for _ in range(2):
                        process.stdout.readline()
                    first.stop()  # unplugged: the terminal and the link's target are gone
                    time.sleep(0.3)
                    second = base.Simulator("--link", link)  # plugged back
                    out, err = process.communicate(timeout=RUN_BOUND)
                finally:
                    if second:
                        second.stop()
                self.assertEqual(process.returncode, code, err)
                summary = base.json_lines(out)[-1]["summary"]
                self.assertEqual(summary["count"], 6)
                if failures is not None:
                    self.assertEqual(summary["failures"], failures, err)
                else:
                    self.assertGreater(summary["failures"], 0)


if __name__ == "__main__":
    QUERY, SIM = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    base.QUERY, base.SIM = QUERY, SIM
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]])
