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
# What the installation copies into place when the settings file is missing.
DEFAULTS = "usr/share/ortavo-check/ortavo-check.INI"
STORED = b"[ComPort]\r\nPort=ttyUSB0\r\nBaudRate=9600\r\n"  # an operator's store
# How the version that shipped the settings file as a configuration file gave it to dialout.
CONFFILE_POSTINST = """#!/bin/sh
set -e
settings=/opt/ortavo-check/bin/ortavo-check.INI
if [ "$1" = configure ] && [ -z "$2" ] && ! dpkg-statoverride --list "$settings" >/dev/null; then
    dpkg-statoverride --update --add root dialout 0664 "$settings"
fi
"""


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
        # The settings file is made at installation, from the defaults (see the dpkg cases).
        self.assertNotIn(SETTINGS, self.members)
        defaults = self.member(DEFAULTS)
        self.assertEqual(defaults.mode, 0o644)
        self.assertEqual((defaults.uname, defaults.gname), ("root", "root"))
        with tarfile.open(fileobj=io.BytesIO(self.tar)) as archive:
            text = archive.extractfile(defaults).read()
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
        # The settings file is the operators' data, not a configuration file of the package.
        self.assertFalse(os.path.exists(os.path.join(self.control, "conffiles")))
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
        """dpkg's output. Its input is closed: a question it asks fails the run at once."""
        done = run("dpkg", "--root=" + root, "--force-script-chrootless", "--force-depends",
                   "--log=" + os.path.join(self.folder, "dpkg.log"), *args,
                   stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        return done.stdout + done.stderr

    def variant(self, version, defaults=None, conffile=False):
        """This package as another version: with other default settings when defaults is
        given; with conffile, laid out as the version that shipped the settings file itself,
        as a configuration file."""
        tree = tempfile.mkdtemp(prefix="variant-", dir=self.folder)
        done = run("dpkg-deb", "-R", self.deb, tree)
        self.assertEqual(done.returncode, 0, done.stderr)
        control = os.path.join(tree, "DEBIAN/control")
        with open(control, encoding="utf-8") as f:
            text = f.read().replace("Version: 2.0\n", "Version: %s\n" % version)
        with open(control, "w", encoding="utf-8") as f:
            f.write(text)
        shipped = os.path.join(tree, DEFAULTS)
        if defaults is not None:
            with open(shipped, "wb") as f:
                f.write(defaults)
        if conffile:
            settings = os.path.join(tree, SETTINGS)
            os.rename(shipped, settings)
            os.chmod(settings, 0o664)
            os.rmdir(os.path.dirname(shipped))
            with open(os.path.join(tree, "DEBIAN/conffiles"), "w", encoding="utf-8") as f:
                f.write("/" + SETTINGS + "\n")
            with open(os.path.join(tree, "DEBIAN/postinst"), "w", encoding="utf-8") as f:
                f.write(CONFFILE_POSTINST)
        deb = tree + ".deb"
        done = run("dpkg-deb", "-Znone", "-b", tree, deb)
        self.assertEqual(done.returncode, 0, done.stderr)
        return deb

    def overrides(self, root):
        """dpkg's status overrides in root, as dpkg-statoverride keeps them."""
        path = os.path.join(root, "var/lib/dpkg/statoverride")
        if not os.path.exists(path):
            return ""
        with open(path, encoding="utf-8") as f:
            return f.read()

    @unittest.skipUnless(os.geteuid() == 0, "dpkg installs as root only")
    def test_an_upgrade_keeps_what_the_operators_stored(self):
        # The settings file is the operators' data: an upgrade neither asks about it nor
        # leaves the new defaults beside it, whatever they are, and keeps an administrator's
        # chmod of it. Installed afresh it is root's, group dialout, 0664.
        other = b"[ComPort]\r\nPort=COM2\r\nBaudRate=9600\r\n"
        cases = [
            ("to a version with the same defaults", lambda: self.deb, lambda: self.variant("2.0.1")),
            ("to a version with other defaults", lambda: self.deb,
             lambda: self.variant("2.0.1", defaults=other)),
            ("from the version that shipped the file itself",
             lambda: self.variant("1.9", conffile=True), lambda: self.deb),
        ]
        for case, before, after in cases:
            with self.subTest(case):
                root = self.empty_system()
                folder = os.path.join(root, PREFIX)
                settings = os.path.join(root, SETTINGS)
                self.dpkg(root, "-i", before())
                self.assertEqual(owner_and_mode(settings), ("root", "dialout", 0o664))
                with open(settings, "rb") as f:
                    self.assertTrue(f.read().startswith(b"[ComPort]\r\nPort=COM1\r\n"))
                # The operators may not create files in the folder: a store writes in place.
                with open(settings, "r+b") as f:
                    f.write(STORED)
                    f.truncate()
                os.chmod(settings, 0o644)
                said = self.dpkg(root, "-i", after())
                self.assertNotIn("ortavo-check.INI", said)
                with open(settings, "rb") as f:
                    self.assertEqual(f.read(), STORED)
                self.assertEqual(owner_and_mode(settings), ("root", "dialout", 0o644))
                self.assertEqual(sorted(os.listdir(folder)), sorted(PROGRAMS + ["ortavo-check.INI"]))
                self.dpkg(root, "-r", "ortavo-check")
                with open(settings, "rb") as f:
                    self.assertEqual(f.read(), STORED)
                self.dpkg(root, "--purge", "ortavo-check")
                self.assertFalse(os.path.exists(os.path.join(root, "opt/ortavo-check")))
                self.assertEqual(self.overrides(root), "")

    @unittest.skipUnless(os.geteuid() == 0, "dpkg installs as root only")
    def test_an_installation_recreates_a_missing_settings_file_only(self):
        root = self.empty_system()
        settings = os.path.join(root, SETTINGS)
        self.dpkg(root, "-i", self.deb)
        os.remove(settings)
        self.dpkg(root, "-i", self.variant("2.0.1"))
        self.assertEqual(owner_and_mode(settings), ("root", "dialout", 0o664))
        with open(os.path.join(root, DEFAULTS), "rb") as f, open(settings, "rb") as g:
            self.assertEqual(g.read(), f.read())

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
