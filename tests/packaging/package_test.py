#!/usr/bin/env python3
"""The Debian package, made by CPack from this build folder.

    package_test.py CPACK BUILD-DIR [unittest options]

Checks the files, their modes and owners, the links, the desktop entry, the control files,
lintian's verdict, and runs the unpacked ortavo-query against the unpacked simulator. As root
it also installs, upgrades and purges the package with dpkg in empty folders of its own (never
in this machine's system).
"""

import grp
import io
import os
import pwd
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


def owner_and_mode(path):
    st = os.stat(path)
    return pwd.getpwuid(st.st_uid).pw_name, grp.getgrgid(st.st_gid).gr_name, st.st_mode & 0o7777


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
        depended = {d.split()[0] for d in depends.removeprefix("Depends: ").split(", ")}
        # The window's SVG icon needs Qt's image plugin, its readout the font it is measured in.
        for package in ["libc6", "libqt6widgets6", "libstdc++6", "libqt6svg6", "fonts-liberation"]:
            self.assertIn(package, depended)
        with open(os.path.join(self.control, "conffiles"), encoding="utf-8") as f:
            self.assertEqual(f.read(), "/" + SETTINGS + "\n")
        for script in ["postinst", "postrm"]:
            path = os.path.join(self.control, script)
            self.assertEqual(os.stat(path).st_mode & 0o777, 0o755, script)
            self.assertEqual(run("sh", "-n", path).returncode, 0, script)

    def test_lintian_finds_no_error(self):
        checked = run("lintian", "--fail-on", "error", self.deb)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertNotIn("\nE: ", "\n" + checked.stdout)
        # Warnings are none today either; they are shown here when they come.
        if checked.stdout.strip():
            print(checked.stdout, file=sys.stderr)

    def empty_system(self):
        """A folder for dpkg --root with an empty package database. The maintainer scripts run
        outside it (--force-script-chrootless) and are told where it is by DPKG_ROOT."""
        root = tempfile.mkdtemp(prefix="system-", dir=self.folder)
        database = os.path.join(root, "var/lib/dpkg")
        for folder in ["info", "updates", "triggers"]:
            os.makedirs(os.path.join(database, folder))
        for name in ["status", "available"]:
            open(os.path.join(database, name), "w").close()
        return root

    def dpkg(self, root, *args):
        done = run("dpkg", "--root=" + root, "--force-script-chrootless", "--force-depends",
                   "--log=" + os.path.join(self.folder, "dpkg.log"), *args)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def overrides(self, root):
        """dpkg's status overrides in root, as dpkg-statoverride keeps them."""
        path = os.path.join(root, "var/lib/dpkg/statoverride")
        if not os.path.exists(path):
            return ""
        with open(path, encoding="utf-8") as f:
            return f.read()

    @unittest.skipUnless(os.geteuid() == 0, "dpkg installs as root only")
    def test_upgrade_keeps_the_settings_files_owner_and_mode(self):
        # The administrator's chmod after an installation of this version, and after one of a
        # version that gave the file its owner and mode on every configure, without override.
        for case, older in [("this version", False), ("older version", True)]:
            with self.subTest(case):
                root = self.empty_system()
                settings = os.path.join(root, SETTINGS)
                self.dpkg(root, "-i", self.deb)
                self.assertEqual(owner_and_mode(settings), ("root", "dialout", 0o664))
                if older:
                    open(os.path.join(root, "var/lib/dpkg/statoverride"), "w").close()
                os.chmod(settings, 0o644)
                self.dpkg(root, "-i", self.deb)
                self.assertEqual(owner_and_mode(settings), ("root", "dialout", 0o644))
                mode = "644" if older else "664"
                self.assertEqual(self.overrides(root), "root dialout %s /%s\n" % (mode, SETTINGS))

    @unittest.skipUnless(os.geteuid() == 0, "dpkg installs as root only")
    def test_purge_removes_what_a_killed_store_left_and_so_the_folder(self):
        root = self.empty_system()
        self.dpkg(root, "-i", self.deb)
        # A store run by root that was killed before its rename leaves its temp file so.
        open(os.path.join(root, PREFIX, ".ortavo-check.INI.4242.0.tmp"), "w").close()
        self.dpkg(root, "--purge", "ortavo-check")
        self.assertFalse(os.path.exists(os.path.join(root, "opt/ortavo-check")))
        self.assertEqual(self.overrides(root), "")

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
