#!/usr/bin/env python3
"""The report files of a run over several ports, read as a CI server and a script read them:
the JUnit document with Python's XML parser, the CSV log with its csv module.

    report_files_test.py REPORT_SAMPLE [unittest options]

REPORT_SAMPLE writes the files from the queries handed to it (ReportSample.cpp).
"""

import csv
import datetime
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

SAMPLE = None

NOON_MS = int(datetime.datetime(2027, 1, 4, 12, tzinfo=datetime.timezone.utc).timestamp() * 1000)


def query(slot, command, value=None, volts=None, raw=b"", error=b"", exit=0, ms=0.0,
          started_ms=NOON_MS, port=b"/dev/ttyUSB0", identity=()):
    """One line of the sample program's input; texts are bytes, as the device's are."""
    def hex_of(data):
        if isinstance(data, str):
            data = data.encode()
        return data.hex() or "-"
    fields = [hex_of(slot), hex_of(port), hex_of(command),
              "-" if value is None else "v" + hex_of(value).strip("-"),
              "-" if volts is None else repr(volts), hex_of(raw), hex_of(error), str(exit),
              repr(ms), str(started_ms)]
    for field, text in identity:
        fields += [hex_of(field), hex_of(text)]
    return " ".join(fields)


def run_sample(*args, queries):
    done = subprocess.run([SAMPLE, *args], input="\n".join(queries) + "\n", text=True,
                          capture_output=True, timeout=30)
    if done.returncode != 0:
        raise AssertionError("report_sample failed: %s" % done.stderr)


class JUnitDocument(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.folder.name, "junit.xml")

    def tearDown(self):
        self.folder.cleanup()

    def junit(self, queries, suite="bench", seconds=12.5, interrupted=False):
        run_sample("junit", suite, repr(seconds), "1" if interrupted else "0", self.path,
                   queries=queries)
        return ET.parse(self.path).getroot()

    @staticmethod
    def properties(element):
        return [(p.get("name"), p.get("value")) for p in element.find("properties")]

    def test_one_testcase_per_slot_and_command_with_the_run_totals(self):
        ident = [("vendor_id", "0403"), ("serial", "FT1")]
        root = self.junit([
            query("A", "battery", "3.00", 3.0, b"\x02\x00", ms=10, started_ms=NOON_MS + 500,
                  identity=ident),
            query("A", "firmware", "V1.2", raw=b"V1.2\r\n", ms=5, identity=ident),
            query("B", "battery", error="The device did not answer the battery query", exit=3,
                  ms=250, port=b"/dev/ttyUSB1"),
            query("A", "battery", "3.01", 3.01, b"\x02\x01", ms=12, identity=ident),
            query("B", "battery", "3.00", 3.0, b"\x02\x00", ms=20, port=b"/dev/ttyUSB1"),
            query("B", "battery", "2.90", 2.9, b"\x01\xef",
                  error="Battery voltage 2.90 V is below the minimum 3 V", exit=1, ms=30,
                  port=b"/dev/ttyUSB1"),
            query("C", "firmware", error="Cannot open the port /dev/ttyUSB2", exit=4, ms=1,
                  port=b"/dev/ttyUSB2"),
            query("D", "battery", error="Interrupted", exit=130, ms=3, port=b"/dev/ttyUSB3"),
            query("A", "firmware", "V1.3", raw=b"V1.3\r\n", ms=6, identity=ident),
            query("A", "firmware", "V1.2", raw=b"V1.2\r\n", ms=7, identity=ident),
        ])
        self.assertEqual(root.tag, "testsuites")
        suites = root.findall("testsuite")
        self.assertEqual(len(suites), 1)
        suite = suites[0]
        self.assertEqual(
            {k: suite.get(k) for k in ("name", "tests", "failures", "errors", "skipped", "time",
                                       "timestamp")},
            {"name": "bench", "tests": "5", "failures": "2", "errors": "0", "skipped": "1",
             "time": "12.500", "timestamp": "2027-01-04T12:00:00"})
        self.assertEqual((root.get("tests"), root.get("failures")), ("5", "2"))
        self.assertEqual(self.properties(suite), [("interrupted", "false")])
        self.assertIsNone(suite.find("system-err"))

        cases = suite.findall("testcase")
        self.assertEqual([(c.get("classname"), c.get("name"), c.get("time")) for c in cases],
                         [("A", "battery", "0.022"), ("A", "firmware", "0.018"),
                          ("B", "battery", "0.300"), ("C", "firmware", "0.001"),
                          ("D", "battery", "0.003")])
        a_battery, a_firmware, b_battery, c_firmware, d_battery = cases
        for passed in (a_battery, a_firmware):
            self.assertEqual([e.tag for e in passed], ["properties"])
        self.assertEqual(self.properties(a_battery),
                         [("port", "/dev/ttyUSB0"), ("vendor_id", "0403"), ("serial", "FT1")])
        self.assertEqual(self.properties(a_firmware),
                         [("port", "/dev/ttyUSB0"), ("vendor_id", "0403"), ("serial", "FT1"),
                          ("firmware", "V1.2"), ("firmware", "V1.3")])

        failure = b_battery.find("failure")
        self.assertEqual(failure.get("message"), "The device did not answer the battery query")
        self.assertEqual(failure.get("type"), "no-answer")
        self.assertEqual(failure.text.split("\n"),
                         ["The device did not answer the battery query",
                          "Battery voltage 2.90 V is below the minimum 3 V"])
        self.assertEqual(self.properties(b_battery), [("port", "/dev/ttyUSB1")])
        self.assertEqual(c_firmware.find("failure").get("type"), "port")
        self.assertEqual([e.tag for e in d_battery], ["properties", "skipped"])

    def test_failure_types_by_exit_status(self):
        statuses = {1: "limits", 3: "no-answer", 4: "port", 5: "other"}
        root = self.junit([query("S%d" % exit, "battery", error="failed", exit=exit)
                           for exit in statuses])
        self.assertEqual([c.find("failure").get("type") for c in root.iter("testcase")],
                         list(statuses.values()))

    def test_every_text_arrives_as_written_or_in_the_plain_outputs_form(self):
        markup = "&<>\"' ]]> <!-- x"
        root = self.junit(
            [query(markup, "firmware", b"V\xe91\x01\x9b\\", raw=b"V",
                   port=b"/dev/tty\xff", identity=[("product", b"bad \xc3 \xed\xa0\x80 \xef\xbf\xbf"),
                                                   ("serial", "tab\there")]),
             query(markup, "battery", error=b"line\r\nnext \x1b[31m\x00 " + markup.encode(),
                   exit=5)],
            suite="rack\x07 &")
        suite = root.find("testsuite")
        self.assertEqual(suite.get("name"), "rack\\x07 &")
        firmware, battery = suite.findall("testcase")
        self.assertEqual(firmware.get("classname"), markup)
        self.assertEqual(self.properties(firmware),
                         [("port", "/dev/tty\\xFF"),
                          ("product", "bad \\xC3 \\xED\\xA0\\x80 \\xEF\\xBF\\xBF"),
                          ("serial", "tab\\x09here"),
                          ("firmware", "V\u00e91\\x01\\x9B\\\\")])
        failure = battery.find("failure")
        shown = "line\\x0D\\x0Anext \\x1B[31m\\x00 " + markup
        self.assertEqual((failure.get("message"), failure.text), (shown, shown))

    def test_an_interrupted_run_says_so(self):
        root = self.junit([query("A", "battery", "3.00", 3.0, b"\x02\x00", ms=4)],
                          interrupted=True)
        suite = root.find("testsuite")
        self.assertEqual(self.properties(suite), [("interrupted", "true")])
        self.assertIn("signal", suite.find("system-err").text)

    def test_a_run_without_queries_is_an_empty_suite(self):
        root = self.junit([], seconds=0.25, interrupted=True)
        suite = root.find("testsuite")
        self.assertEqual((suite.get("tests"), suite.get("failures"), suite.get("time")),
                         ("0", "0", "0.250"))
        self.assertIsNone(suite.get("timestamp"))
        self.assertEqual(suite.findall("testcase"), [])


class CsvLog(unittest.TestCase):
    def test_rows_read_back_with_the_csv_module(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "log.csv")
            tricky = b'V1,"2"\r\n\xe9'
            run_sample("csv", path, queries=[
                query("A", "battery", "3.00", 3.0, b"\x02\x00", started_ms=NOON_MS + 7,
                      identity=[("serial", "FT1")]),
                query("B,1", "firmware", tricky, raw=tricky, started_ms=NOON_MS + 1007)])
            run_sample("csv", path, queries=[
                query("C", "battery", error="The device did not answer, twice", exit=3,
                      identity=[("serial", "=cmd|' /C calc'!A0")])])
            with open(path, newline="", encoding="utf-8", errors="strict") as log:
                rows = list(csv.reader(log))
            with open(path, "rb") as log:
                self.assertEqual(len(log.read().splitlines()), 4, "one line per row")
        self.assertEqual(rows, [
            ["time", "slot", "port", "serial", "command", "value", "raw", "result"],
            ["2027-01-04T12:00:00.007Z", "A", "/dev/ttyUSB0", "FT1", "battery", "3.00", "02 00",
             "ok"],
            ["2027-01-04T12:00:01.007Z", "B,1", "/dev/ttyUSB0", "", "firmware",
             'V1,"2"\\x0D\\x0A\u00e9', "56 31 2C 22 32 22 0D 0A E9", "ok"],
            ["2027-01-04T12:00:00.000Z", "C", "/dev/ttyUSB0", "'=cmd|' /C calc'!A0", "battery",
             "", "", "The device did not answer, twice"],
        ])


if __name__ == "__main__":
    SAMPLE = sys.argv.pop(1)
    unittest.main()
