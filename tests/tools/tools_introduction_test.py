#!/usr/bin/env python3
"""What the tools say of themselves: --version, their manual pages, ./run --help and what
./run builds.

    tools_introduction_test.py ORTAVO-QUERY ORTAVO-SIM SOURCE-DIR CMAKE [unittest options]

The commit that --version names is written by tools/version/BuildCommit.cmake, which is run
here on throw-away git repositories as well.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

QUERY = None
SIM = None
SOURCE = None
CMAKE = None
BOUND = 60  # seconds for one program run

MAN = "packaging/man"
VERSION = "2.0"


def run(*args, **kwargs):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=BOUND, **kwargs)


def git(folder, *args):
    return run("git", "-C", folder, *args)


def help_options(text):
    """The options a --help text describes: those that open one of its lines."""
    options = set()
    for line in text.splitlines():
        match = re.match(r"  ((?:-\w, )?--[a-z][a-z-]*)", line)
        if match:
            options.update(match.group(1).split(", "))
    return options


def man_options(page):
    """The options of a manual page's OPTIONS section: those of each .TP paragraph's tag."""
    with open(os.path.join(SOURCE, MAN, page), encoding="utf-8") as source:
        lines = source.read().replace("\\-", "-").splitlines()
    if ".SH OPTIONS" not in lines:
        return set()
    section = lines[lines.index(".SH OPTIONS") + 1:]
    section = section[:next((i for i, l in enumerate(section) if l.startswith(".SH")), None)]
    options = set()
    for i, line in enumerate(section[:-1]):
        if line == ".TP":
            tag = re.sub(r"\\f[BIRP]", "", section[i + 1])
            options.update(re.findall(r"(?<![\w-])--?[a-z][a-z-]*", tag))
    return options


def checkout_commit():
    """HEAD's full hash when the source is a git checkout of its own, else None."""
    if shutil.which("git") is None:
        return None
    top = git(SOURCE, "rev-parse", "--show-toplevel")
    if top.returncode != 0 or os.path.realpath(top.stdout.strip()) != os.path.realpath(SOURCE):
        return None
    return git(SOURCE, "rev-parse", "HEAD").stdout.strip()


class VersionTest(unittest.TestCase):
    def test_each_tool_names_the_release_and_the_commit_it_was_built_from(self):
        head = checkout_commit()
        for program, path in [("ortavo-query", QUERY), ("ortavo-sim", SIM)]:
            with self.subTest(program=program):
                result = run(path, "--version")
                self.assertEqual((result.returncode, result.stderr), (0, ""), result.stdout)
                match = re.fullmatch(r"(\S+) (\S+)(?: \(commit ([0-9a-f]{7,})(-dirty)?\))?\n",
                                     result.stdout)
                self.assertIsNotNone(match, result.stdout)
                self.assertEqual(match.group(1, 2), (program, VERSION))
                if head is None:
                    self.assertIsNone(match.group(3), "no checkout, yet a commit")
                else:
                    self.assertIsNotNone(match.group(3), "built in a checkout, yet no commit")
                    self.assertTrue(head.startswith(match.group(3)),
                                    "built from %s, HEAD is %s" % (match.group(3), head))

    def test_version_wins_over_everything_else_on_the_line(self):
        # Nothing after it is read. "ports" only lists, so even a fault here opens no port.
        for path, args in [(QUERY, ["ports", "--version", "--bogus"]),
                           (SIM, ["--version", "--volts", "3.7"])]:
            with self.subTest(args=args):
                result = run(path, *args)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertEqual(result.stdout.count("\n"), 1, result.stdout)
                self.assertIn(" %s" % VERSION, result.stdout)


@unittest.skipIf(shutil.which("git") is None, "git is not installed")
class BuildCommitTest(unittest.TestCase):
    """tools/version/BuildCommit.cmake on throw-away repositories."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ortavo-build-commit-")
        self.repo = os.path.join(self.folder, "repo")
        self.output = os.path.join(self.folder, "out", "BuildCommit.cpp")
        os.makedirs(os.path.join(self.repo, "inner"))
        self.write("tracked.txt", "one\n")
        for args in [["init", "-q"], ["add", "tracked.txt"], ["commit", "-q", "-m", "first"]]:
            made = git(self.repo, "-c", "user.name=test", "-c", "user.email=test@example.com",
                       *args)
            self.assertEqual(made.returncode, 0, made.stderr)

    def tearDown(self):
        shutil.rmtree(self.folder)

    def write(self, name, text):
        with open(os.path.join(self.repo, name), "w", encoding="ascii") as out:
            out.write(text)

    def commit(self, message):
        made = git(self.repo, "-c", "user.name=test", "-c", "user.email=test@example.com",
                   "commit", "-q", "-a", "-m", message)
        self.assertEqual(made.returncode, 0, made.stderr)

    def generate(self, source=None):
        """The commit the generated source names, and the file's modification time."""
        done = run(CMAKE, "-DSOURCE_DIR=" + (source or self.repo), "-DOUTPUT=" + self.output,
                   "-P", os.path.join(SOURCE, "tools/version/BuildCommit.cmake"))
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        with open(self.output, encoding="ascii") as text:
            commit = re.search(r'return "([^"]*)";', text.read()).group(1)
        return commit, os.stat(self.output).st_mtime_ns

    def short_head(self):
        return git(self.repo, "rev-parse", "--short", "HEAD").stdout.strip()

    def test_follows_the_commit_and_the_tree_and_rewrites_only_on_a_change(self):
        first, written = self.generate()
        self.assertEqual(first, self.short_head())
        # Unchanged: the file is left alone, so nothing that uses it is built again.
        self.assertEqual(self.generate(), (first, written))

        self.write("tracked.txt", "two\n")
        self.assertEqual(self.generate()[0], first + "-dirty")
        self.commit("second")
        # Files git does not track do not make the tree differ from the commit.
        self.write("untracked.txt", "not part of any commit\n")
        second = self.short_head()
        self.assertNotEqual(second, first)
        self.assertEqual(self.generate()[0], second)

    def test_no_commit_outside_a_checkout_of_the_source_itself(self):
        plain = os.path.join(self.folder, "plain")
        os.mkdir(plain)
        # A source folder inside some other checkout (an archive unpacked there) is not it.
        for source in [plain, os.path.join(self.repo, "inner")]:
            with self.subTest(source=source):
                self.assertEqual(self.generate(source)[0], "")


class ManualPageTest(unittest.TestCase):
    def test_each_page_lists_every_option_of_its_tools_help_and_no_other(self):
        for page, path in [("ortavo-query.1", QUERY), ("ortavo-sim.1", SIM)]:
            with self.subTest(page=page):
                helped = run(path, "--help")
                self.assertEqual(helped.returncode, 0)
                self.assertEqual(man_options(page), help_options(helped.stdout))

    @unittest.skipIf(shutil.which("groff") is None, "groff is not installed")
    def test_pages_format_without_warnings(self):
        for page in sorted(os.listdir(os.path.join(SOURCE, MAN))):
            with self.subTest(page=page):
                done = run("groff", "-t", "-man", "-Tutf8", "-ww", "-z",
                           os.path.join(SOURCE, MAN, page))
                self.assertEqual((done.returncode, done.stderr), (0, ""))


class RunHelpTest(unittest.TestCase):
    def test_lists_the_simulators_options_without_a_build(self):
        # A copy of the script in a folder of its own: no build, no scripts beside it, so
        # the help must come from the script alone and must not try to build anything.
        folder = tempfile.mkdtemp(prefix="ortavo-run-help-")
        try:
            script = os.path.join(folder, "run")
            shutil.copy2(os.path.join(SOURCE, "run"), script)
            shown = run(script, "--help", cwd=folder)
            self.assertEqual((shown.returncode, shown.stderr), (0, ""))
        finally:
            shutil.rmtree(folder)
        helped = run(SIM, "--help")
        # ./run registers the port itself; --help is each program's own.
        own = {"-h", "--help", "--version", "--register", "--link"}
        self.assertEqual(help_options(shown.stdout) - own, help_options(helped.stdout) - own)
        self.assertIn("--help", help_options(shown.stdout))

    def test_builds_every_program_the_readme_names_in_one_build(self):
        # ./run with stand-ins for the installer, cmake and the device step: what it asks to
        # build, without building anything.
        folder = tempfile.mkdtemp(prefix="ortavo-run-build-")
        try:
            log = os.path.join(folder, "calls")
            stub = "#!/bin/sh\n{ echo \"$0\"; printf '%s\\n' \"$@\"; echo; } >> " + log + "\n"
            for name in ["bin/cmake", "scripts/install-deps", "scripts/run-simulated"]:
                path = os.path.join(folder, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as script:
                    script.write(stub)
                os.chmod(path, 0o755)
            shutil.copy2(os.path.join(SOURCE, "run"), os.path.join(folder, "run"))
            environment = dict(os.environ, QT_QPA_PLATFORM="offscreen",
                               PATH=os.path.join(folder, "bin") + os.pathsep + os.environ["PATH"])
            done = run(os.path.join(folder, "run"), cwd=folder, env=environment)
            self.assertEqual((done.returncode, done.stderr), (0, ""))
            with open(log, encoding="utf-8") as calls:
                calls = [c.splitlines() for c in calls.read().split("\n\n") if c]
        finally:
            shutil.rmtree(folder)
        builds = [c[1:] for c in calls if c[0].endswith("/cmake") and "--build" in c]
        self.assertEqual(len(builds), 1, calls)
        build = builds[0]
        targets = set(build[build.index("--target") + 1:])
        steps = [c[1:] for c in calls if c[0].endswith("/run-simulated")]
        self.assertEqual(len(steps), 1, calls)
        started = {os.path.basename(path) for path in steps[0][:3]}
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as readme:
            named = set(re.findall(r"build/(?:app|tools)/([\w-]+)(?![\w./-])", readme.read()))
        self.assertIn("ortavo-query", named)
        self.assertLessEqual(started | named, targets)


if __name__ == "__main__":
    QUERY, SIM, SOURCE, CMAKE = sys.argv[1:5]
    del sys.argv[1:5]
    unittest.main()
