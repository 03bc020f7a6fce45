#!/usr/bin/env python3
"""scripts/check-layers on small fake trees: clean ones pass, each kind of planted violation fails."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers")

# A tree in the project's shape, one header per layer, each including what it may.
CLEAN = {
    "base/Exception.h": "#include <string>\n",
    "base/posix/ProgramPath.cpp": '#include "base/Exception.h"\n#include <unistd.h>\n',
    "inifile/IniFile.h": '#include "base/Exception.h"\n',
    "link/ComPort.h": '#include "base/Exception.h"\n#include "link/posix/Device.h"\n',
    "link/posix/Device.h": "#include <termios.h>\n",
    "registry/Registry.h": '#include "base/Exception.h"\n',
    "config/PortSettings.h": ('#include "link/ComPort.h"\n#include "inifile/IniFile.h"\n'
                              '#include "registry/Registry.h"\n'),
    "config/setup/SetupDialog.h": '#include "config/PortSettings.h"\n#include <QDialog>\n',
    "config/setup/SetupDialog.cpp": ('#include "config/setup/SetupDialog.h"\n'
                                     '#include "registry/Registry.h"\n'),
    "app/Window.cpp": ('#include "config/PortSettings.h"\n#include "config/setup/SetupDialog.h"\n'
                       '#include "link/ComPort.h"\n#include <QWidget>\n'),
    "app/QtWaker.h": "#include <QObject>\n",
    "tools/Query.cpp": '#include "config/PortSettings.h"\n#include "tests/link/Fixture.h"\n',
    "tests/link/Fixture.h": '#include "link/ComPort.h"\n#include "app/Window.cpp"\n#include <QTest>\n',
    "docs/notes.h": '#include "Window.cpp"\n',  # not a source folder
    "build-x/app/moc.cpp": '#include "QtWaker.h"\n',  # build folders are skipped
}

# (file, its text, what the complaint must name): each alone in an otherwise clean tree.
VIOLATIONS = [
    ("link/Framer.cpp", '#include "config/PortSettings.h"\n',
     "link/ may not include config/PortSettings.h from config/"),
    ("link/posix/Watch.cpp", '\n#include "inifile/IniFile.h"\n', "link/posix/Watch.cpp:2:"),
    ("inifile/Text.cpp", '#include "link/ComPort.h"\n',
     "inifile/ may not include link/ComPort.h from link/"),
    ("registry/Sysfs.cpp", '#include "inifile/IniFile.h"\n', "registry/ may not include inifile/IniFile.h"),
    ("base/Text.cpp", '#include "registry/Registry.h"\n', "base/ may not include registry/Registry.h"),
    ("config/Values.cpp", '#  include "app/QtWaker.h"\n', "config/ may not include app/QtWaker.h from app/"),
    ("config/Values.cpp", '#include "tests/link/Fixture.h"\n', "from tests/"),
    # The tree's own headers by their path from the root only, so that each include shows its layer.
    ("config/Values.cpp", '#include "ComPort.h"\n', "include ComPort.h by its path from the root (link/ComPort.h)"),
    ("link/Framer.cpp", '#include "posix/Device.h"\n', "include posix/Device.h by its path from the root"),
    # The settings code beside the dialog: the dialog's Qt is its own, not the folder's.
    ("config/Values.cpp", "#include <QString>\n", "config/ must not use Qt (includes QString)"),
    ("config/Values.cpp", '#include "config/setup/SetupDialog.h"\n',
     "config/ may not include config/setup/SetupDialog.h from config/setup/"),
    ("config/setup/Look.cpp", '#include "app/QtWaker.h"\n',
     "config/setup/ may not include app/QtWaker.h from app/"),
    ("app/Main.cpp", '#include "tools/Query.cpp"\n', "app/ may not include tools/Query.cpp from tools/"),
    ("base/Text.cpp", "#include <QString>\n", "base/ must not use Qt (includes QString)"),
    ("link/Port.cpp", "#include <QtCore/QObject>\n", "link/ must not use Qt"),
    ("inifile/File.cpp", "#include <qglobal.h>\n", "inifile/ must not use Qt"),
    ("registry/Reg.h", "#include <QSettings>\n", "registry/ must not use Qt"),
    ("extra/Thing.cpp", "int x;\n", "extra/: a folder of sources that has no place"),
]


def make_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(text)


def run(root):
    return subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True, timeout=30)


class CheckLayersTest(unittest.TestCase):
    def test_clean_tree_passes(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, CLEAN)
            result = run(root)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stderr, "")

    def test_each_planted_violation_fails(self):
        for path, text, complaint in VIOLATIONS:
            with self.subTest(path=path, text=text), tempfile.TemporaryDirectory() as root:
                make_tree(root, {**CLEAN, path: text})
                result = run(root)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(complaint, result.stderr)
                # Only the planted include is reported.
                self.assertEqual(len(result.stderr.strip().splitlines()), 2, result.stderr)

    def test_every_violation_is_listed(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {**CLEAN, "link/A.cpp": '#include "config/PortSettings.h"\n#include <QString>\n'})
            result = run(root)
            self.assertEqual(result.returncode, 1)
            self.assertIn("link/A.cpp:1:", result.stderr)
            self.assertIn("link/A.cpp:2:", result.stderr)
            self.assertIn("2 include(s) against the layers", result.stderr)

    def test_bad_use(self):
        self.assertEqual(subprocess.run([sys.executable, SCRIPT, "/nonexistent-ortavo-tree"],
                                        capture_output=True, timeout=30).returncode, 2)


if __name__ == "__main__":
    unittest.main()
