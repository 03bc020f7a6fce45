#!/usr/bin/env python3
"""ortavo-query as a bench script runs it, against ortavo-sim on a pseudo-terminal.

    query_program_test.py ORTAVO-QUERY ORTAVO-SIM [unittest options]

Every query names a terminal of the test's own, the simulator's or one the test plays the
device on (by --port or a settings file), even where the tool is expected to refuse the run, so
that no run here can reach a real serial port (COM1 is the host's first UART, often its console)
whatever the tool does.
"""

import concurrent.futures
import csv
import fcntl
import grp
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unittest
import xml.etree.ElementTree as ElementTree

QUERY = None
SIM = None
RUN_BOUND = 30  # seconds; every run here ends far sooner


class Simulator:
    """ortavo-sim in the background; its first output line is the terminal's path."""

    def __init__(self, *args, env=None):
        self.process = subprocess.Popen([SIM, *args], stdout=subprocess.PIPE, text=True, env=env)
        self.pty = self.process.stdout.readline().strip()
        if not self.pty.startswith("/"):
            self.stop()
            raise RuntimeError("ortavo-sim did not start: %r" % self.pty)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait(timeout=RUN_BOUND)
        self.process.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class PlayedDevice:
    """A pseudo-terminal on which the test plays the device: it keeps a slave descriptor of
    its own, so the terminal's settings outlive the tool's run and can be set before it and
    compared after it, and it reads the line as the tool has set it when a command comes
    (the master reports the terminal's settings)."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        self.pty = os.ttyname(self.slave)

    def close(self):
        os.close(self.master)
        os.close(self.slave)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def line(self):
        return termios.tcgetattr(self.slave)

    def set_line(self, attrs):
        termios.tcsetattr(self.slave, termios.TCSANOW, attrs)

    def set_login_line(self):
        """Canonical input with echo and signals, 9600 bits per second, as a getty leaves a
        line; returns the settings as the terminal took them."""
        attrs = self.line()
        attrs[0] = termios.ICRNL | termios.IXON | termios.BRKINT
        attrs[1] = termios.OPOST | termios.ONLCR
        attrs[2] = (attrs[2] & ~termios.CSIZE) | termios.CS8 | termios.CREAD | termios.HUPCL
        attrs[3] = termios.ICANON | termios.ECHO | termios.ECHOE | termios.ISIG | termios.IEXTEN
        attrs[4] = attrs[5] = termios.B9600
        self.set_line(attrs)
        return self.line()

    def next_command(self):
        """The next command's three bytes and the line as it was when they came."""
        got = b""
        deadline = time.monotonic() + RUN_BOUND
        while len(got) < 3 and time.monotonic() < deadline:
            ready, _, _ = select.select([self.master], [], [], deadline - time.monotonic())
            if ready:
                got += os.read(self.master, 3 - len(got))
        return got, termios.tcgetattr(self.master)

    def answer(self, reply):
        os.write(self.master, reply)


REPLIES = {b" 8\r": b"\x00\x02", b" 9\r": b"V1.2\r\n"}  # 3.00 V, firmware V1.2

# Every signal whose default action ends a process, but for those that tell of a fault of the
# process itself (SIGSEGV, SIGABRT, ...) and SIGPIPE, which the tool ignores: each ends a run
# as Ctrl+C does, with 128 + its number.
END_SIGNALS = [signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGUSR1, signal.SIGUSR2,
               signal.SIGALRM, signal.SIGTERM, signal.SIGSTKFLT, signal.SIGXCPU, signal.SIGXFSZ,
               signal.SIGVTALRM, signal.SIGPROF, signal.SIGIO, signal.SIGPWR, signal.SIGRTMIN,
               signal.SIGRTMIN + 1, signal.SIGRTMAX]


def query_device(device, *args, program=None, env=None):
    """Runs one query against the played device, which answers its command; returns the
    run's result and the line as the tool had set it for the command."""
    process = subprocess.Popen([program or QUERY, *args], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, env=env)
    command, line = device.next_command()
    if command in REPLIES:
        device.answer(REPLIES[command])
    out, err = process.communicate(timeout=RUN_BOUND)
    return subprocess.CompletedProcess(process.args, process.returncode, out, err), line


def query(*args, program=None, env=None):
    return subprocess.run([program or QUERY, *args], capture_output=True, text=True,
                          timeout=RUN_BOUND, env=env)


def json_lines(stdout):
    return [json.loads(line) for line in stdout.splitlines()]


class QueryTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ortavo-query-test-")
        # A settings file that sets nothing: the window's defaults, the port from --port.
        self.defaults = self.settings_file("", name="defaults.INI")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def settings_file(self, text, name="settings.INI"):
        path = os.path.join(self.folder, name)
        with open(path, "w", encoding="ascii", newline="") as out:
            out.write(text)
        return path

    def assertRun(self, result, code, stdout=None, stderr=None):
        self.assertEqual(result.returncode, code, "stdout: %r\nstderr: %r" % (result.stdout, result.stderr))
        if stdout is not None:
            self.assertEqual(result.stdout, stdout)
        if stderr is not None:
            self.assertEqual(result.stderr, stderr)

    # --- The two queries and their values ------------------------------------------------

    def test_values_as_the_window_shows_them(self):
        for sim_args, command, shown in [
            ([], "battery", "3.00\n"),
            (["--volts", "3.7"], "battery", "3.70\n"),
            (["--raw", "0xFFFF"], "battery", "383.99\n"),
            (["--raw", "1"], "battery", "0.01\n"),   # 0.00586 V rounds up
            ([], "firmware", "V1.2\n"),
            (["--fw", "V2.0 beta"], "firmware", "V2.0 beta\n"),
            (["--mode", "split", "--delay", "5"], "firmware", "V1.2\n"),
        ]:
            with self.subTest(sim=sim_args, command=command), Simulator(*sim_args) as sim:
                self.assertRun(query(command, "--port", sim.pty, "--settings", self.defaults),
                               0, stdout=shown, stderr="")

    def test_json_objects_and_summary(self):
        with Simulator("--volts", "3.7") as sim:
            result = query("battery", "--port", sim.pty, "--settings", self.defaults,
                           "--repeat", "3", "--json")
        self.assertRun(result, 0, stderr="")
        lines = json_lines(result.stdout)
        self.assertEqual(len(lines), 4)
        raw = 631  # round(3.7 * 1024 / 6)
        for line in lines[:3]:
            self.assertEqual(line["command"], "battery")
            self.assertEqual(line["value"], "3.70")
            self.assertEqual(line["volts"], raw * 6 / 1024)
            self.assertEqual(line["raw"], "%02X %02X" % (raw & 255, raw >> 8))
            self.assertIsNone(line["error"])
            self.assertEqual(line["exit"], 0)
            # The query pauses 50 ms before its command.
            self.assertGreaterEqual(line["time_ms"], 50)
        summary = lines[3]["summary"]
        self.assertEqual(summary["count"], 3)
        self.assertEqual(summary["failures"], 0)
        self.assertFalse(summary["interrupted"])
        times = sorted(line["time_ms"] for line in lines[:3])
        self.assertEqual((summary["min_ms"], summary["median_ms"], summary["max_ms"]),
                         (times[0], times[1], times[2]))

    def test_json_firmware_text_and_raw_bytes(self):
        # Quotes, a backslash and 8-bit bytes must come out as valid JSON, the bytes as the
        # window shows them (one Latin-1 character each).
        with Simulator("--fw", 'V"1\\2') as sim:
            result = query("firmware", "--port", sim.pty, "--settings", self.defaults, "--json")
        self.assertRun(result, 0)
        line = json_lines(result.stdout)[0]
        self.assertEqual(line["value"], 'V"1\\2')
        self.assertEqual(line["raw"], "56 22 31 5C 32 0D 0A")
        self.assertNotIn("volts", line)
        self.assertGreaterEqual(line["time_ms"], 100)  # the query's pause before its command

    def test_repeat_with_interval_paces_the_queries(self):
        with Simulator() as sim:
            started = time.monotonic()
            result = query("firmware", "--port", sim.pty, "--settings", self.defaults,
                           "--repeat", "3", "--interval", "300")
            took = time.monotonic() - started
        # The values alone on stdout, for a script to read; the summary on stderr.
        self.assertRun(result, 0, stdout="V1.2\n" * 3)
        self.assertRegex(result.stderr, r"^ortavo-query: count 3, failures 0, time min [0-9.]+ ms, "
                                        r"median [0-9.]+ ms, max [0-9.]+ ms\n$")
        self.assertGreaterEqual(took, 0.6)  # two intervals

    def test_firmware_text_never_reaches_the_terminal_as_control_bytes(self):
        # A title and a clearing of the screen, a zero byte, C1 (9B: CSI on an 8-bit terminal),
        # and a backslash; in the JSON exactly as the device sent them.
        sent = b"\x1b]0;pwned\x07\x1b[2J\x00\x9b\t\\x41\xe4"
        with Simulator("--script", "0:%s 0D 0A; 0:%s 0D 0A" % (sent.hex(" "), sent.hex(" "))) as sim:
            plain = query("firmware", "--port", sim.pty, "--settings", self.defaults)
            as_json = query("firmware", "--port", sim.pty, "--settings", self.defaults, "--json")
        self.assertRun(plain, 0, stderr="")
        self.assertEqual(plain.stdout, "\\x1B]0;pwned\\x07\\x1B[2J\\x00\\x9B\\x09\\\\x41\u00e4\n")
        self.assertRun(as_json, 0, stderr="")
        line = as_json.stdout.splitlines()[0]
        self.assertNotRegex(line, "[\x00-\x1f\x7f-\x9f]")
        self.assertEqual(json.loads(line)["value"], sent.decode("latin-1"))

    # --- Exit codes ----------------------------------------------------------------------

    def test_limits(self):
        with Simulator("--volts", "3.0") as sim:
            for limits, code in [
                (["--min-volts", "2.9"], 0),
                (["--min-volts", "3.0", "--max-volts", "3.0"], 0),
                (["--min-volts", "3.3"], 1),
                (["--max-volts", "2.5"], 1),
                (["--min-volts", "2", "--max-volts", "4"], 0),
            ]:
                with self.subTest(limits=limits):
                    result = query("battery", "--port", sim.pty, "--settings", self.defaults,
                                   *limits)
                    self.assertRun(result, code, stdout="3.00\n")
                    if code:
                        self.assertRegex(result.stderr, r"^ortavo-query: Battery voltage 3\.00 V is (below the "
                                         r"minimum 3\.3|above the maximum 2\.5) V\n$")

    def test_limits_in_json_and_with_repeats(self):
        with Simulator("--volts", "3.0") as sim:
            result = query("battery", "--port", sim.pty, "--settings", self.defaults,
                           "--min-volts", "3.3", "--json", "--repeat", "2")
        self.assertRun(result, 1)
        lines = json_lines(result.stdout)
        self.assertEqual([l["exit"] for l in lines[:2]], [1, 1])
        self.assertEqual(lines[0]["value"], "3.00")
        self.assertIn("below the minimum", lines[0]["error"])
        self.assertEqual(lines[2]["summary"]["failures"], 2)

    def test_bad_command_lines(self):
        for args in [
            [],
            ["status"],
            ["battery", "firmware"],
            ["battery", "--bogus"],
            ["battery", "--port"],
            ["battery", "--parity", "Evn"],
            ["battery", "--data-bits", "9"],
            ["battery", "--stop-bits", "3"],
            ["battery", "--flow", "rts"],
            ["battery", "--baud", "fast"],
            ["battery", "--baud", "0"],
            ["battery", "--repeat", "0"],
            ["battery", "--repeat", "2x"],
            ["battery", "--interval", "-1"],
            ["battery", "--min-volts", "abc"],
            ["battery", "--min-volts", "4", "--max-volts", "3"],
            ["firmware", "--min-volts", "3"],
            ["ports", "--repeat", "2"],
            ["battery", "--json=yes"],
        ]:
            with self.subTest(args=args):
                result = query(*args)
                self.assertRun(result, 2, stdout="")
                self.assertTrue(result.stderr.startswith("ortavo-query: "), result.stderr)
                self.assertEqual(result.stderr.count("\n"), 1, result.stderr)

    def test_help(self):
        result = query("--help")
        self.assertRun(result, 0, stderr="")
        for text in ["ports", "battery", "firmware", "--settings", "--json", "--min-volts",
                     "3  the device did not answer", "4  the port could not be opened"]:
            self.assertIn(text, result.stdout)

    def test_silent_device(self):
        with Simulator("--mode", "silent") as sim:
            for command in ["battery", "firmware"]:
                with self.subTest(command=command):
                    started = time.monotonic()
                    result = query(command, "--port", sim.pty, "--settings", self.defaults)
                    took = time.monotonic() - started
                    self.assertRun(result, 3, stdout="",
                                   stderr="ortavo-query: The device did not answer the %s "
                                          "query.\n" % command)
                    self.assertGreaterEqual(took, 1.0)  # the bounded wait, no sooner
                    self.assertLess(took, 10)

    def test_limits_compare_the_value_as_printed(self):
        # Raw 529 is 3.099609375 V, printed 3.10.
        with Simulator("--raw", "529") as sim:
            for limits, code in [
                (["--min-volts", "3.10"], 0),
                (["--max-volts", "3.1"], 0),
                (["--min-volts", "3.1", "--max-volts", "3.1"], 0),
                (["--min-volts", "3.101"], 1),
                (["--max-volts", "3.09"], 1),
            ]:
                with self.subTest(limits=limits):
                    result = query("battery", "--port", sim.pty, "--settings", self.defaults,
                                   *limits)
                    self.assertRun(result, code, stdout="3.10\n")
                    if code:
                        self.assertRegex(result.stderr, r"^ortavo-query: Battery voltage 3\.10 V is ")

    def test_half_a_battery_reply_says_so(self):
        with Simulator("--mode", "one-byte") as sim:
            result = query("battery", "--port", sim.pty, "--settings", self.defaults, "--json")
        self.assertRun(result, 3, stderr="ortavo-query: The device did not answer the battery "
                                         "query (1 of 2 reply bytes)\n")
        line = json_lines(result.stdout)[0]
        self.assertIsNone(line["value"])
        self.assertIsNone(line["volts"])
        self.assertEqual(line["raw"], "00")
        self.assertEqual(line["error"], "The device did not answer the battery query "
                                        "(1 of 2 reply bytes)")

    def test_more_bytes_than_a_reply(self):
        for sim_args, raw, extra in [
            (["--mode", "extra"], "00 02", "AA 55"),
            (["--mode", "garbage", "--garbage", "DE AD BE EF"], "DE AD", "BE EF"),
            (["--mode", "flood"], "41 42", None),  # letters on and on
        ]:
            with self.subTest(sim=sim_args), Simulator(*sim_args) as sim:
                result = query("battery", "--port", sim.pty, "--settings", self.defaults, "--json")
                self.assertRun(result, 3)
                line = json_lines(result.stdout)[0]
                self.assertIsNone(line["value"])
                self.assertEqual(line["raw"], raw)
                if extra is not None:
                    self.assertEqual(line["extra"], extra)
                else:
                    self.assertRegex(line["extra"], r"^43( [0-9A-F]{2})+$")
                self.assertIn("more bytes than a reply", line["error"])
                self.assertEqual(result.stderr, "ortavo-query: " + line["error"] + "\n")

                # --lenient reads the reply as the window does and still tells what followed.
                result = query("battery", "--port", sim.pty, "--settings", self.defaults, "--json",
                               "--lenient")
                self.assertRun(result, 0, stderr="")
                line = json_lines(result.stdout)[0]
                self.assertIsNotNone(line["value"])
                self.assertNotEqual(line["extra"], "")
        with Simulator("--mode", "extra") as sim:
            self.assertRun(query("battery", "--port", sim.pty, "--settings", self.defaults,
                                 "--lenient"), 0, stdout="3.00\n", stderr="")
            self.assertRun(query("firmware", "--port", sim.pty, "--settings", self.defaults,
                                 "--lenient"), 2)

    # In a run whose next query follows at once, the bytes behind a battery reply are looked
    # at in the next query's pause; the verdicts must be those of a query that waits itself.
    # At 2400 baud the quiet window behind a reply is 17 ms. Each run: the simulator's script,
    # the tool's arguments, then (command, exit, extra) for each query in order.
    BYTES_BEHIND = [
        ("in the window behind the first of three", "0:00 02, 5:AA; 0; 0",
         ["battery", "--repeat", "3"], [("battery", 3, "AA"), ("battery", 0, ""), ("battery", 0, "")]),
        ("a burst that goes on past the window", "0:00 02, 5:AA, 15:BB, 25:CC; 0; 0",
         ["battery", "--repeat", "3"], [("battery", 3, "AA BB CC"), ("battery", 0, ""), ("battery", 0, "")]),
        ("after the window, dropped by the next pause", "0:00 02, 32:AA; 0; 0",
         ["battery", "--repeat", "3"], [("battery", 0, ""), ("battery", 0, ""), ("battery", 0, "")]),
        ("behind the last reply", "0; 0; 0:00 02, 5:AA",
         ["battery", "--repeat", "3"], [("battery", 0, ""), ("battery", 0, ""), ("battery", 3, "AA")]),
        ("lenient", "0:00 02, 5:AA; 0; 0",
         ["battery", "--repeat", "3", "--lenient"], [("battery", 0, "AA"), ("battery", 0, ""), ("battery", 0, "")]),
        ("before an interval pause", "0:00 02, 5:AA; 0; 0",
         ["battery", "--repeat", "3", "--interval", "20"], [("battery", 3, "AA"), ("battery", 0, ""), ("battery", 0, "")]),
        ("looked at by a firmware query", "0:00 02, 5:AA; 0; 0; 0",
         ["battery", "firmware", "--repeat", "2"],
         [("battery", 3, "AA"), ("firmware", 0, ""), ("battery", 0, ""), ("firmware", 0, "")]),
    ]

    def run_bytes_behind(self, script, query_args):
        with Simulator("--script", script) as sim:
            return query(*query_args, "--port", sim.pty, "--settings", self.defaults, "--baud",
                         "2400", "--json")

    def test_bytes_behind_a_reply_in_a_run(self):
        with concurrent.futures.ThreadPoolExecutor(len(self.BYTES_BEHIND)) as pool:
            runs = [pool.submit(self.run_bytes_behind, script, query_args)
                    for _, script, query_args, _ in self.BYTES_BEHIND]
            results = [run.result() for run in runs]
        for (name, _, _, expected), result in zip(self.BYTES_BEHIND, results):
            with self.subTest(name):
                self.assertRun(result, max(e for _, e, _ in expected))
                lines = json_lines(result.stdout)
                self.assertIn("summary", lines[-1])
                self.assertEqual([(l["command"], l["exit"], l.get("extra", "")) for l in lines[:-1]],
                                 expected)
                if len({command for command, _, _ in expected}) == 1:
                    self.assertEqual(result.stderr, "".join(
                        "ortavo-query: %s\n" % l["error"] for l in lines[:-1] if l["error"]))
                for line, (_, code, extra) in zip(lines, expected):
                    if code == 3:
                        self.assertEqual(line["error"], "The device sent more bytes than a reply to "
                                         "the battery query (%d after 00 02: %s)"
                                         % (len(extra.split()), extra))
                    elif line["command"] == "battery":
                        self.assertEqual(line["value"], "3.00")

        # The line goes away at the second command, after the first query's window: the
        # first query is good.
        with Simulator("--hangup-after", "2") as sim:
            result = query("battery", "--port", sim.pty, "--settings", self.defaults, "--baud",
                           "2400", "--repeat", "3", "--json")
        lines = json_lines(result.stdout)
        self.assertEqual((lines[0]["exit"], lines[0]["value"]), (0, "3.00"))
        self.assertEqual([l["exit"] for l in lines[2:3]], [4])

    def test_a_cut_firmware_reply_names_its_bytes(self):
        with Simulator("--script", "0:56 31 2E") as sim:
            result = query("firmware", "--port", sim.pty, "--settings", self.defaults, "--json")
        self.assertRun(result, 3, stderr="ortavo-query: The device did not answer the firmware query "
                                         "(56 31 2E came, no CR LF)\n")
        line = json_lines(result.stdout)[0]
        self.assertIsNone(line["value"])
        self.assertEqual(line["raw"], "56 31 2E")

    # A flood (6400 letters a second) fills the query's time-out with far more bytes than any
    # report line should carry: every report names the first of them and how many came.
    def test_a_flooding_device_gets_bounded_report_lines(self):
        log = os.path.join(self.folder, "log.csv")
        junit = os.path.join(self.folder, "report.xml")
        with Simulator("--mode", "flood") as sim:
            result = query("firmware", "--port", sim.pty, "--settings", self.defaults, "--json",
                           "--csv", log, "--junit", junit)
        self.assertRun(result, 3)
        line = json_lines(result.stdout)[0]
        self.assertEqual(len(line["raw"].split()), 256)
        self.assertGreater(line["raw_total"], 256)
        error = ("The device did not answer the firmware query (%s ... came, 256 of %d bytes "
                 "shown, no CR LF)" % (line["raw"], line["raw_total"]))
        self.assertEqual(line["error"], error)
        self.assertEqual(result.stderr, "ortavo-query: " + error + "\n")
        with open(log, newline="") as rows:
            row = list(csv.DictReader(rows))[0]
        self.assertEqual((row["raw"], row["result"]), (line["raw"], error))
        failures = ElementTree.parse(junit).getroot().iter("failure")
        self.assertEqual([f.get("message") for f in failures], [error])

    # Each line names the port and its device, the system's words and what to do; none of
    # these names reaches a real port: a path or a device name that does not exist, or a pty.
    NO_DEVICE = "No such file or directory; no such device; `ortavo-query ports` lists what there is."

    def test_port_that_cannot_be_opened(self):
        missing = os.path.join(self.folder, "no-such-tty")
        for port, shown in [(missing, missing),
                            ("ttyNOSUCH0", "ttyNOSUCH0 (/dev/ttyNOSUCH0)"),
                            ("pts/999999", "pts/999999 (no device has such a name)")]:
            with self.subTest(port=port):
                result = query("battery", "--port", port, "--settings", self.defaults)
                self.assertRun(result, 4, stdout="",
                               stderr="ortavo-query: Unable to open com port (Error: 2): port %s: %s\n"
                                      % (shown, self.NO_DEVICE))

    def test_a_port_another_program_holds(self):
        device = PlayedDevice()
        try:
            holders = [("flock", lambda fd: fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB),
                        11, "Resource temporarily unavailable")]
            if os.geteuid() != 0:  # root passes TIOCEXCL by
                holders.append(("TIOCEXCL", lambda fd: fcntl.ioctl(fd, termios.TIOCEXCL),
                                16, "Device or resource busy"))
            for how, hold, number, words in holders:
                with self.subTest(how=how):
                    fd = os.open(device.pty, os.O_RDWR | os.O_NOCTTY)
                    try:
                        hold(fd)
                        result = query("battery", "--port", device.pty, "--settings", self.defaults)
                    finally:
                        os.close(fd)
                    self.assertRun(result, 4, stdout="",
                                   stderr="ortavo-query: Unable to open com port (Error: %d): port "
                                          "%s: %s; another program holds the port.\n"
                                          % (number, device.pty, words))
        finally:
            device.close()

    def test_a_port_of_a_group_the_user_is_not_in(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to run the tool as another user")
        device = PlayedDevice()
        try:
            os.chmod(device.pty, 0o660)
            group = grp.getgrgid(os.stat(device.pty).st_gid).gr_name
            # Somewhere the other user may read the settings from.
            shared = tempfile.mkdtemp(prefix="ortavo-query-shared-")
            try:
                os.chmod(shared, 0o755)
                settings = os.path.join(shared, "defaults.INI")
                open(settings, "w").close()
                # A copy of the tool there too: the build folder may lie where that user
                # cannot enter.
                program = os.path.join(shared, "ortavo-query")
                shutil.copy2(QUERY, program)
                result = subprocess.run([program, "battery", "--port", device.pty, "--settings", settings],
                                        capture_output=True, text=True, timeout=RUN_BOUND,
                                        user=65534, group=65534, extra_groups=[])
            finally:
                shutil.rmtree(shared)
        finally:
            device.close()
        self.assertRun(result, 4, stdout="",
                       stderr="ortavo-query: Unable to open com port (Error: 13): port %s: "
                              "Permission denied; the user is not in the port's group %s.\n"
                              % (device.pty, group))

    def test_com1_that_is_the_console_is_refused_without_a_byte_sent(self):
        # As on the machines this runs on, where COM1's /dev/ttyS0 is the kernel's console; but
        # in a private mount namespace in which /dev/ttyS0 is the simulator's terminal and
        # /proc/consoles names that, so even a wrong opening reaches only the simulator.
        if os.geteuid() != 0 or not shutil.which("unshare") or not os.path.exists("/dev/ttyS0"):
            self.skipTest("needs root, unshare and a /dev/ttyS0 to cover")
        log = os.path.join(self.folder, "sim.log")
        with Simulator("--log", log) as sim:
            number = os.stat(sim.pty).st_rdev
            text = "%d:%d" % (os.major(number), os.minor(number))
            consoles = self.settings_file("ttyS0                -W- (EC p a)    %s\n" % text,
                                          name="consoles")
            cover = ('mount --bind "$1" /proc/consoles && mount --bind "$2" /dev/ttyS0 && '
                     '[ "$(stat -L -c %t:%T /dev/ttyS0)" = "$3" ] || exit 99; shift 3; exec "$@"')
            result = subprocess.run(
                ["unshare", "--mount", "--propagation", "private", "--", "sh", "-c", cover, "sh",
                 consoles, sim.pty, "%x:%x" % (os.major(number), os.minor(number)),
                 QUERY, "battery", "--port", "COM1", "--settings", self.defaults],
                capture_output=True, text=True, timeout=RUN_BOUND)
            if result.returncode == 99 or result.stderr.startswith(("unshare:", "mount:")):
                self.skipTest("cannot cover /dev/ttyS0 here: %s" % result.stderr.strip())
        self.assertRun(result, 4, stdout="",
                       stderr="ortavo-query: Unable to open com port (Error: 16): port COM1: /dev/ttyS0 "
                              "(device %s) is the system console.\n" % text)
        with open(log, encoding="ascii") as received:
            self.assertEqual(received.read(), "")

    def test_hung_up_device(self):
        # The first command hangs the line up; every later query finds the port unusable.
        with Simulator("--hangup-after", "1") as sim:
            result = query("battery", "--port", sim.pty, "--settings", self.defaults,
                           "--repeat", "3", "--json")
        self.assertIn(result.returncode, (3, 4), result.stderr)
        lines = json_lines(result.stdout)
        self.assertEqual(len(lines), 4)
        self.assertIn(lines[0]["exit"], (3, 4))
        self.assertEqual([l["exit"] for l in lines[1:3]], [4, 4])
        self.assertEqual(lines[3]["summary"]["failures"], 3)
        self.assertEqual(len(result.stderr.splitlines()), 3)
        # The query that met the hang-up says so; the device is gone for the later ones.
        self.assertIn(": port %s: Input/output error; the device went away.\n" % sim.pty,
                      result.stderr.splitlines(keepends=True)[0])
        for line in result.stderr.splitlines():
            self.assertTrue(line.startswith("ortavo-query: "), line)

    def test_output_that_cannot_be_written(self):
        with Simulator() as sim, open("/dev/full", "w") as full:
            result = subprocess.run([QUERY, "battery", "--port", sim.pty, "--settings", self.defaults],
                                    stdout=full, stderr=subprocess.PIPE, text=True,
                                    timeout=RUN_BOUND)
        self.assertEqual(result.returncode, 5)
        self.assertIn("Cannot write the output", result.stderr)

    # --- Late replies ---------------------------------------------------------------------

    # The timelines of tests/link/contract/LateReplyTimelines.h that ask the battery only, through
    # --repeat (a run asks one kind of query). Each query: (exit, value, raw).
    LATE_REPLIES = [
        ("late reply, then a prompt one", ["--script", "1300:11 11; 0"], ["--repeat", "2"],
         [(3, None, ""), (0, "3.00", "00 02")]),
        ("one byte at once, the other late", ["--script", "0:AA, 1300:22; 0"], ["--repeat", "2"],
         [(3, None, "AA"), (0, "3.00", "00 02")]),
        ("every reply 1.5 s late", ["--mode", "slow", "--delay", "1500"], ["--repeat", "3"],
         [(3, None, ""), (3, None, ""), (3, None, "")]),
        ("late within the grace", ["--script", "2500:11 11; 0"], ["--repeat", "2"],
         [(3, None, ""), (0, "3.00", "00 02")]),
        ("late within the grace, between the queries", ["--script", "2500:11 11; 0"],
         ["--repeat", "2", "--interval", "2000"], [(3, None, ""), (0, "3.00", "00 02")]),
        ("later than the grace, between the queries", ["--script", "3500:11 11; 0"],
         ["--repeat", "2", "--interval", "3000"], [(3, None, ""), (0, "3.00", "00 02")]),
        ("later than the grace, in the next query's pause", ["--script", "3010:11 11; 0"],
         ["--repeat", "2"], [(3, None, ""), (0, "3.00", "00 02")]),
        ("silent once, then prompt", ["--script", "-"], ["--repeat", "3"],
         [(3, None, ""), (0, "3.00", "00 02"), (0, "3.00", "00 02")]),
    ]

    def run_late_reply(self, sim_args, query_args):
        with Simulator(*sim_args) as sim:
            return query("battery", "--port", sim.pty, "--settings", self.defaults, "--json",
                         *query_args)

    def test_late_replies_never_make_a_reading(self):
        # Each timeline takes seconds of waiting on its own device: they run side by side.
        with concurrent.futures.ThreadPoolExecutor(len(self.LATE_REPLIES)) as pool:
            runs = [pool.submit(self.run_late_reply, sim_args, query_args)
                    for _, sim_args, query_args, _ in self.LATE_REPLIES]
            results = [run.result() for run in runs]
        for (name, _, _, expected), result in zip(self.LATE_REPLIES, results):
            with self.subTest(name):
                self.assertRun(result, max(e for e, _, _ in expected))
                lines = json_lines(result.stdout)[:-1]
                self.assertEqual([(l["exit"], l["value"], l["raw"]) for l in lines], expected)
                for line in lines:
                    if line["exit"] == 3:
                        self.assertTrue(line["error"].startswith(
                            "The device did not answer the battery query"), line["error"])

    # --- Settings file and overrides ----------------------------------------------------

    @staticmethod
    def speed_and_stop_bits(attrs):
        """The two settings a pty keeps whatever is asked, of a tcgetattr list."""
        return attrs[5], bool(attrs[2] & termios.CSTOPB)

    def test_settings_file_and_overrides(self):
        with PlayedDevice() as device:
            found = device.line()
            path = self.settings_file(
                "; the window's file\r\n[Other]\r\nPort=COM7\r\n[comport]\r\nport=%s\r\n"
                "BaudRate=9600\r\nStopBits=2\r\nParity=even\r\n" % device.pty)
            for overrides, speed, two_stop_bits in [
                ([], termios.B9600, True),
                (["--baud", "19200"], termios.B19200, True),
                (["--stop-bits", "1"], termios.B9600, False),
                (["--baud=57600", "--stop-bits=1", "--parity", "NONE", "--data-bits", "8",
                  "--flow", "none"], termios.B57600, False),
            ]:
                with self.subTest(overrides=overrides):
                    result, line = query_device(device, "battery", "--settings", path, *overrides)
                    self.assertRun(result, 0, stdout="3.00\n")
                    self.assertEqual(self.speed_and_stop_bits(line), (speed, two_stop_bits))
                    self.assertEqual(device.line(), found)

    def test_port_override_replaces_the_files_port(self):
        with Simulator() as sim:
            path = self.settings_file("[ComPort]\r\nPort=%s\r\n" % os.path.join(self.folder, "gone"))
            self.assertRun(query("battery", "--settings", path), 4)
            self.assertRun(query("battery", "--settings", path, "--port", sim.pty), 0,
                           stdout="3.00\n")

    def test_empty_file_and_no_file_give_the_windows_defaults(self):
        program = self.program_alone()
        for settings in [["--settings", self.defaults], []]:
            with self.subTest(settings=settings), PlayedDevice() as device:
                # Found at another speed, so that the default 115200 shows.
                attrs = device.line()
                attrs[4] = attrs[5] = termios.B4800
                attrs[2] |= termios.CSTOPB
                device.set_line(attrs)
                result, line = query_device(device, "battery", *settings, "--port", device.pty,
                                            program=program)
                self.assertRun(result, 0, stdout="3.00\n")
                self.assertEqual(self.speed_and_stop_bits(line), (termios.B115200, False))
        with open(self.defaults, encoding="ascii") as file:
            self.assertEqual(file.read(), "")  # a query never writes the file
        self.assertEqual(sorted(os.listdir(os.path.dirname(program))), ["ortavo-query"])

    def program_alone(self):
        """A copy of the tool in a folder of its own, with no settings file beside it."""
        folder = os.path.join(self.folder, "alone")
        os.mkdir(folder)
        program = os.path.join(folder, "ortavo-query")
        shutil.copy2(QUERY, program)
        return program

    def test_settings_file_that_cannot_be_read(self):
        # Each run names the simulator by --port too: it must not be asked all the same.
        fifo = os.path.join(self.folder, "fifo.INI")
        os.mkfifo(fifo)
        dangling = os.path.join(self.folder, "dangling.INI")
        os.symlink(os.path.join(self.folder, "gone.INI"), dangling)
        for path, reason in [
            (os.path.join(self.folder, "typo.INI"), "No such file or directory"),
            (dangling, "No such file or directory"),
            (self.folder, "Is a directory"),
            (fifo, "not a regular file"),
            ("/dev/null", "not a regular file"),
        ]:
            with self.subTest(path=path), Simulator("--log", self.log) as sim:
                self.assertRun(query("battery", "--settings", path, "--port", sim.pty), 2,
                               stdout="", stderr="ortavo-query: cannot read the settings file "
                                                 "'%s': %s\n" % (path, reason))
                self.assertNotAsked(sim)

    def test_settings_file_without_read_permission(self):
        # Root reads any file: the tool then runs as nobody, from a folder nobody may enter.
        program = self.program_alone()
        path = self.settings_file("[ComPort]\r\nPort=/dev/null\r\n", name="secret.INI")
        os.chmod(path, 0)
        as_user = {}
        if os.geteuid() == 0:
            os.chmod(self.folder, 0o755)
            as_user = {"user": 65534, "group": 65534}
        with Simulator("--log", self.log) as sim:
            os.chmod(sim.pty, 0o666)
            result = subprocess.run([program, "battery", "--settings", path, "--port", sim.pty],
                                    capture_output=True, text=True, timeout=RUN_BOUND, **as_user)
            self.assertRun(result, 2, stdout="", stderr="ortavo-query: cannot read the settings "
                                                        "file '%s': Permission denied\n" % path)
            self.assertNotAsked(sim)

    def test_unreadable_file_beside_the_program(self):
        program = self.program_alone()
        beside = os.path.join(os.path.dirname(program), "ortavo-check.INI")
        os.mkdir(beside)
        with Simulator("--log", self.log) as sim:
            self.assertRun(query("firmware", "--port", sim.pty, program=program), 2, stdout="",
                           stderr="ortavo-query: cannot read the settings file '%s': "
                                  "Is a directory\n" % beside)
            self.assertNotAsked(sim)

    @property
    def log(self):
        return os.path.join(self.folder, "sim.log")

    def assertNotAsked(self, sim):
        """The simulator's terminal got no byte (its log has no rx line)."""
        sim.stop()
        with open(self.log, encoding="ascii") as log:
            self.assertNotIn(" rx ", log.read())

    def test_default_settings_file_beside_the_program(self):
        program = os.path.join(self.folder, "ortavo-query")
        shutil.copy2(QUERY, program)
        with PlayedDevice() as device:
            self.settings_file("[ComPort]\r\nPort=%s\r\nBaudRate=2400\r\n" % device.pty,
                               name="ortavo-check.INI")
            result, line = query_device(device, "firmware", program=program)
            self.assertRun(result, 0, stdout="V1.2\n")
            self.assertEqual(line[5], termios.B2400)

    # --- The line given back ----------------------------------------------------------------

    def test_a_login_line_is_left_as_it_was(self):
        for command in ["battery", "firmware"]:
            with self.subTest(command=command), PlayedDevice() as device:
                found = device.set_login_line()
                result, line = query_device(device, command, "--port", device.pty,
                                            "--settings", self.defaults)
                self.assertRun(result, 0)
                self.assertEqual(line[3] & (termios.ICANON | termios.ECHO), 0, "not raw")
                self.assertEqual(line[5], termios.B115200)
                self.assertEqual(device.line(), found)

    def test_an_end_signal_leaves_a_login_line_as_it_was(self):
        for end in END_SIGNALS:
            with self.subTest(signal=end), PlayedDevice() as device:
                found = device.set_login_line()
                process = subprocess.Popen([QUERY, "firmware", "--port", device.pty,
                                            "--settings", self.defaults],
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                           text=True)
                command, line = device.next_command()  # and no answer: the tool waits
                process.send_signal(end)
                process.communicate(timeout=RUN_BOUND)
                self.assertEqual(command, b" 9\r")
                self.assertEqual(line[3] & termios.ICANON, 0, "not raw")
                self.assertEqual(process.returncode, 128 + end)
                self.assertEqual(device.line(), found)

    # --- End signals and a closed output ---------------------------------------------------

    def signal_after(self, args, lines_first, number, ignored=(), harmless=()):
        """Sends number once lines_first lines have come; before it, each of harmless, which
        must not end the run, and ignored, which the tool is started with ignored (as nohup
        starts it with SIGHUP ignored), each followed by one more line."""
        def ignore():
            for ignored_signal in ignored:
                signal.signal(ignored_signal, signal.SIG_IGN)
        process = subprocess.Popen([QUERY, *args], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True, preexec_fn=ignore)
        seen = [process.stdout.readline() for _ in range(lines_first)]
        sent = time.monotonic()
        for not_ending in [*ignored, *harmless]:
            process.send_signal(not_ending)
            seen.append(process.stdout.readline())
        process.send_signal(number)
        rest, errors = process.communicate(timeout=RUN_BOUND)
        return process.returncode, seen + rest.splitlines(keepends=True), errors, time.monotonic() - sent

    def test_end_signals_end_a_repeat_loop_with_the_summary_so_far(self):
        for number in END_SIGNALS:
            with self.subTest(signal=number), Simulator() as sim:
                code_seen, lines, errors, took = self.signal_after(
                    ["battery", "--port", sim.pty, "--settings", self.defaults, "--repeat",
                     "100000", "--interval", "100", "--json"], 2, number)
                # The port was closed: a new run opens it at once.
                self.assertRun(query("battery", "--port", sim.pty, "--settings", self.defaults), 0)
                self.assertEqual(code_seen, 128 + number, errors)
                self.assertEqual(errors, "")
                parsed = [json.loads(line) for line in lines]
                summary = parsed[-1]["summary"]
                self.assertTrue(summary["interrupted"])
                self.assertEqual(summary["count"], len(parsed) - 1)
                self.assertGreaterEqual(summary["count"], 2)
                self.assertLess(took, 2.0)

    def test_a_signal_ignored_at_start_stays_ignored(self):
        for ignored, harmless, end in [
                # Started by nohup.
                ([signal.SIGHUP], [], signal.SIGTERM),
                ([signal.SIGQUIT], [], signal.SIGALRM),
                # The tool ignores it itself, to see a closed output as a failed write.
                ([], [signal.SIGPIPE], signal.SIGINT)]:
            with self.subTest(ignored=ignored, harmless=harmless), Simulator() as sim:
                code_seen, lines, errors, _ = self.signal_after(
                    ["battery", "--port", sim.pty, "--settings", self.defaults, "--repeat",
                     "100000", "--interval", "100", "--json"], 1, end, ignored=ignored,
                    harmless=harmless)
                self.assertEqual(code_seen, 128 + end, errors)
                self.assertGreaterEqual(json.loads(lines[-1])["summary"]["count"], 2)

    def test_a_closed_output_ends_the_run(self):
        # `... | head -1`: the reader goes after the first line.
        for report in [[], ["--json"]]:
            with self.subTest(report=report), Simulator() as sim:
                process = subprocess.Popen(
                    [QUERY, "battery", "--port", sim.pty, "--settings", self.defaults,
                     "--repeat", "100000", "--interval", "10", *report],
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                first = process.stdout.readline()
                process.stdout.close()
                process.wait(timeout=RUN_BOUND)
                errors = process.stderr.read()
                process.stderr.close()
                self.assertTrue(first.startswith('{"command"' if report else "3.00"), first)
                self.assertEqual(process.returncode, 5, errors)
                self.assertEqual(errors, "ortavo-query: Cannot write the output: Broken pipe\n")

    def test_ctrl_c_ends_a_firmware_wait_at_once(self):
        with Simulator("--mode", "silent") as sim:
            process = subprocess.Popen([QUERY, "firmware", "--port", sim.pty, "--settings",
                                        self.defaults, "--repeat", "5"],
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            # The first query's "did not answer" tells that the second one is starting: the
            # signal finds it before, in its pause or in its wait; in none may it wait on.
            first = process.stderr.readline()
            sent = time.monotonic()
            process.send_signal(signal.SIGINT)
            out, errors = process.communicate(timeout=RUN_BOUND)
            took = time.monotonic() - sent
        self.assertEqual(first, "ortavo-query: The device did not answer the firmware query.\n")
        self.assertEqual(process.returncode, 130)
        self.assertEqual(out, "")
        self.assertRegex(errors, r"^ortavo-query: count 1, failures 1, time min [0-9.]+ ms, "
                                 r"median [0-9.]+ ms, max [0-9.]+ ms, interrupted\n$")
        self.assertLess(took, 0.5)

    # --- Closed standard descriptors ----------------------------------------------------

    def test_closed_standard_descriptors_take_nothing_of_the_port(self):
        # Started as `ortavo-query ... <&- >&- 2>&-`: no file that the tool opens may take the
        # free numbers, so nothing but the command reaches the line, and a value that could
        # not be written is a failure still.
        CANNOT_WRITE = "ortavo-query: Cannot write the output: Bad file descriptor\n"
        for closed, answered, code, stdout, stderr in [
                ((0, 1, 2), False, 3, None, None),
                ((0, 1, 2), True, 5, None, None),
                ((1,), True, 5, None, CANNOT_WRITE),
                ((1, 2), False, 3, None, None),
                ((2,), False, 3, "", None),
                ((2,), True, 0, "3.00\n", None),
                ((0,), True, 0, "3.00\n", "")]:
            with self.subTest(closed=closed, answered=answered), PlayedDevice() as device:
                process = subprocess.Popen(
                    [QUERY, "battery", "--port", device.pty, "--settings", self.defaults],
                    stdout=None if 1 in closed else subprocess.PIPE,
                    stderr=None if 2 in closed else subprocess.PIPE, text=True,
                    preexec_fn=lambda: [os.close(fd) for fd in closed])
                command, _ = device.next_command()
                if answered:
                    device.answer(REPLIES[command])
                out, err = process.communicate(timeout=RUN_BOUND)
                received = command
                while select.select([device.master], [], [], 0)[0]:
                    received += os.read(device.master, 4096)
                self.assertEqual(received, b" 8\r")
                self.assertEqual(process.returncode, code, err)
                if stdout is not None:
                    self.assertEqual(out, stdout)
                if stderr is not None:
                    self.assertEqual(err, stderr)

    # --- Ports ----------------------------------------------------------------------------

    def test_ports_lists_a_registered_virtual_port(self):
        runtime = os.path.join(self.folder, "runtime")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
        with Simulator("--register", env=env) as sim:
            name = "ortavo-sim-%d" % sim.process.pid
            result = query("ports", env=env)
            self.assertRun(result, 0, stderr="")
            self.assertIn("%s\tvirtual port\n" % name, result.stdout)
            for line in result.stdout.splitlines():
                self.assertEqual(line.count("\t"), 1, line)
            listed = json_lines(query("ports", "--json", env=env).stdout)
            # Its identity is the registered link and where it leads, read, not opened.
            link = os.path.join(runtime, "ortavo-check", "ports", name)
            self.assertIn({"name": name, "description": "virtual port", "kind": "virtual",
                           "link": link, "target": sim.pty}, listed)
            # The plain listing stays the name and the description alone.
            self.assertEqual(len(result.stdout.splitlines()), len(listed))
            # The listed name is what --port and a settings file's Port= open.
            self.assertRun(query("battery", "--port", name, "--settings", self.defaults, env=env), 0,
                           stdout="3.00\n")
            stored = self.settings_file("[ComPort]\nPort=%s\n" % name)
            self.assertRun(query("firmware", "--settings", stored, env=env), 0, stdout="V1.2\n")
        # Gone with the simulator, the name names no device any more.
        result = query("battery", "--port", name, "--settings", self.defaults, env=env)
        self.assertRun(result, 4, stdout="",
                       stderr="ortavo-query: Unable to open com port (Error: 2): port %s (/dev/%s): %s\n"
                              % (name, name, self.NO_DEVICE))

    def test_ports_without_sysfs_lists_the_virtual_ports_and_fails(self):
        # /sys a bare tmpfs, as in a container without sysfs: a mount namespace of the run's
        # own (as root, or in a user namespace of its own).
        namespace = ["unshare", "--mount"] + ([] if os.geteuid() == 0 else ["--map-root-user"])
        bare = namespace + ["sh", "-c", 'mount -t tmpfs none /sys && exec "$0" "$@"']
        probe = subprocess.run(bare + ["true"], capture_output=True, timeout=RUN_BOUND)
        if probe.returncode != 0:
            self.skipTest("no mount namespace here: %s" % probe.stderr.decode(errors="replace"))
        runtime = os.path.join(self.folder, "runtime")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
        unread = ("ortavo-query: Cannot read the system's serial ports (/sys/class/tty: No such "
                  "file or directory); only the virtual ports are listed.\n")
        with Simulator("--register", env=env) as sim:
            name = "ortavo-sim-%d" % sim.process.pid
            self.assertRun(query(*bare[1:], QUERY, "ports", program=bare[0], env=env), 5,
                           stdout="%s\tvirtual port\n" % name, stderr=unread)
            listed = query(*bare[1:], QUERY, "ports", "--json", program=bare[0], env=env)
            self.assertRun(listed, 5, stderr=unread)
            self.assertEqual(json_lines(listed.stdout),
                             [{"name": name, "description": "virtual port", "kind": "virtual",
                               "link": os.path.join(runtime, "ortavo-check", "ports", name),
                               "target": sim.pty}])

if __name__ == "__main__":
    QUERY, SIM = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]])
