#!/usr/bin/env python3
"""The Debian package, made by CPack from this build folder, unpacked (never installed).

    package_test.py CPACK BUILD-DIR [unittest options]

Checks the files, their modes and owners, the links, the desktop entry, the control files,
lintian's verdict, and runs the unpacked ortavo-query against the unpacked simulator.
"""

import io
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest

CPACK = None
BUILD = None
BOUND = 120  # seconds for one tool run
CPACK_BOUND = 250  # cpack first brings the build folder up to date

PREFIX = "opt/ortavo-check/bin"
PROGRAMS = ["ortavo-check", "ortavo-query", "ortavo-sim"]
SETTINGS = PREFIX + "/ortavo-check.INI"


def run(*args, timeout=BOUND, **kwargs):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=timeout, **kwargs)


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="ortavo-package-test-")
        made = run(CPACK, "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                   "-B", os.path.join(cls.folder, "out"), timeout=CPACK_BOUND)
        if made.returncode != 0:
            raise AssertionError("cpack failed:\n" + made.stdout + made.stderr)
        arch = run("dpkg", "--print-architecture").stdout.strip()
        cls.deb = os.path.join(cls.folder, "out", "ortavo-check_2.0_%s.deb" % arch)
        cls.root = os.path.join(cls.folder, "root")
        cls.control = os.path.join(cls.folder, "control")
        for args in (["-x", cls.deb, cls.root], ["-e", cls.deb, cls.control]):
            done = run("dpkg-deb", *args)
            if done.returncode != 0:
                raise AssertionError("dpkg-deb %s failed: %s" % (args[0], done.stderr))
        tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", cls.deb], capture_output=True,
                             check=True, timeout=BOUND).stdout
        cls.tar = tar
        with tarfile.open(fileobj=io.BytesIO(tar)) as archive:
            cls.members = {m.name.removeprefix("./").rstrip("/"): m for m in archive.getmembers()}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def member(self, path):
        self.assertIn(path, self.members)
        return self.members[path]

    def test_programs_beside_their_settings_file(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                entry = self.member("%s/%s" % (PREFIX, program))
                self.assertTrue(entry.isfile())
                self.assertEqual(entry.mode, 0o755)
                self.assertEqual((entry.uname, entry.gname), ("root", "root"))
                link = self.member("usr/bin/" + program)
                self.assertTrue(link.issym())
                self.assertEqual(link.linkname, "/%s/%s" % (PREFIX, program))
        settings = self.member(SETTINGS)
        self.assertEqual(settings.mode, 0o664)
        with tarfile.open(fileobj=io.BytesIO(self.tar)) as archive:
            text = archive.extractfile(settings).read()
        self.assertTrue(text.startswith(b"[ComPort]\r\nPort=COM1\r\nBaudRate=115200\r\n"), text)
        self.assertEqual(self.member(PREFIX).mode, 0o755)

    def test_desktop_entry_icon_and_documents(self):
        desktop = os.path.join(self.root, "usr/share/applications/ortavo-check.desktop")
        checked = run("desktop-file-validate", desktop)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertEqual(checked.stdout + checked.stderr, "")
        with open(desktop, encoding="utf-8") as f:
            entry = f.read()
        for line in ["Exec=ortavo-check", "Icon=ortavo-check", "Categories=Utility;"]:
            self.assertIn(line + "\n", entry)
        icon = self.member("usr/share/icons/hicolor/scalable/apps/ortavo-check.svg")
        self.assertEqual(icon.mode, 0o644)
        for doc in ["copyright", "changelog.gz"]:
            self.assertEqual(self.member("usr/share/doc/ortavo-check/" + doc).mode, 0o644)
        for program in PROGRAMS:
            self.assertEqual(self.member("usr/share/man/man1/%s.1.gz" % program).mode, 0o644)

    def test_control_files(self):
        with open(os.path.join(self.control, "control"), encoding="utf-8") as f:
            control = f.read()
        for field in ["Package: ortavo-check\n", "Version: 2.0\n", "Section: utils\n"]:
            self.assertIn(field, control)
        depends = next(l for l in control.splitlines() if l.startswith("Depends: "))
        for library in ["libc6", "libqt6widgets6", "libstdc++6"]:
            self.assertIn(library, depends)
        with open(os.path.join(self.control, "conffiles"), encoding="utf-8") as f:
            self.assertEqual(f.read(), "/" + SETTINGS + "\n")
        postinst = os.path.join(self.control, "postinst")
        self.assertEqual(os.stat(postinst).st_mode & 0o777, 0o755)
        with open(postinst, encoding="utf-8") as f:
            script = f.read()
        self.assertIn('chown root:dialout "$settings"', script)
        self.assertIn('chmod 0664 "$settings"', script)
        self.assertEqual(run("sh", "-n", postinst).returncode, 0)

    def test_lintian_finds_no_error(self):
        checked = run("lintian", "--fail-on", "error", self.deb)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertNotIn("\nE: ", "\n" + checked.stdout)
        # Warnings are none today either; they are shown here when they come.
        if checked.stdout.strip():
            print(checked.stdout, file=sys.stderr)

    def test_unpacked_query_against_the_unpacked_simulator(self):
        query = os.path.join(self.root, PREFIX, "ortavo-query")
        sim = subprocess.Popen([os.path.join(self.root, PREFIX, "ortavo-sim"), "--volts", "3.3"],
                               stdout=subprocess.PIPE, text=True)
        try:
            pty = sim.stdout.readline().strip()
            self.assertTrue(pty.startswith("/dev/"), pty)
            # The settings file beside the unpacked program names the simulator's terminal,
            # so the bench's plain call needs no --port.
            with open(os.path.join(self.root, SETTINGS), "w", encoding="ascii", newline="") as f:
                f.write("[ComPort]\r\nPort=%s\r\n" % pty)
            battery = run(query, "battery", "--min-volts", "3.2")
            self.assertEqual((battery.returncode, battery.stdout, battery.stderr), (0, "3.30\n", ""))
            firmware = run(query, "firmware", "--json")
            self.assertEqual(firmware.returncode, 0, firmware.stderr)
            self.assertIn('"value": "V1.2"', firmware.stdout)
        finally:
            sim.terminate()
            sim.wait(timeout=BOUND)
            sim.stdout.close()


if __name__ == "__main__":
    CPACK, BUILD = sys.argv[1], os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]])
